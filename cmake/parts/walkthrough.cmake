# The walkthrough video's editor side, quorva_walkthrough (src/walkthrough/editor/): the
# headless editor the timeline drives, its frame capture on the image tools' headless GPU
# frame and the stage the renderer (in the base library) plays it through. Only
# the tests under tests/walkthrough/editor/ and the walkthrough benchmarks link it (the
# program's tool commands map no GL, so its walkthrough word renders audio only).
file(GLOB QUORVA_WALKTHROUGH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/walkthrough/editor/*.cpp)
add_library(quorva_walkthrough STATIC ${QUORVA_WALKTHROUGH_SOURCES})
target_link_libraries(quorva_walkthrough PUBLIC quorva_ui quorva_verification)


function(quorva_wire_walkthrough)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(target MATCHES "^walkthrough_editor_.*_test$" OR target MATCHES "^walkthrough(_.*)?_bench$")
      target_link_libraries(${target} PRIVATE quorva_walkthrough)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_walkthrough)
