# The layout export against the committed manifests: runs EXPORTER into OUT and compares
# each of the four files with its copy in GOLDEN. Run as a test (cmake -P).
execute_process(COMMAND ${EXPORTER} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the layout export failed: ${result}")
endif()
foreach(view amp pedals cab-model cab-ir)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${view}.json ${GOLDEN}/${view}.json
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${view}: the exported manifest differs from assets/layout/${view}.json; "
      "commit the new manifests (QUORVA_WRITE_GOLDEN=1 ui_layout_golden_test) with the view change")
  endif()
endforeach()
