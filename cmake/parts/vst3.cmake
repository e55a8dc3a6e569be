# The VST3 interface headers (pluginterfaces/ only) from Debian's juce-modules-source-data,
# the plug-in bundle quorva-amp-pro-vst3 and the library libquorva_amp_pro.
find_path(VST3_SDK_DIR pluginterfaces/base/funknown.h
  PATHS /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
  NO_DEFAULT_PATH REQUIRED)
target_include_directories(norve SYSTEM PUBLIC ${VST3_SDK_DIR})

# Only the entry points leave a deliverable: the framework and product code inside stay
# private, so two plug-ins (or a host linked against the same libraries) never share state.
set(QUORVA_VST3_EXPORTS "{ global: GetPluginFactory; ModuleEntry; ModuleExit; bundleEntry; bundleExit; BundleEntry; BundleExit; local: *; };\n")
file(WRITE ${CMAKE_BINARY_DIR}/quorva-vst3.map "${QUORVA_VST3_EXPORTS}")

# The bundle in the layout Linux hosts scan: <name>.vst3/Contents/x86_64-linux/<name>.so
set(QUORVA_VST3_BUNDLE ${CMAKE_BINARY_DIR}/quorva-amp-pro-vst3.vst3)
# The bundle alone brings the editor view and with it the windowing and GL libraries.
add_library(quorva-amp-pro-vst3 MODULE ${CMAKE_SOURCE_DIR}/src/entry/vst3_entry.cpp)
target_link_libraries(quorva-amp-pro-vst3 PRIVATE quorva quorva_ui norve_vst3_view)
set_target_properties(quorva-amp-pro-vst3 PROPERTIES
  PREFIX "" SUFFIX ".so" OUTPUT_NAME quorva-amp-pro-vst3
  LIBRARY_OUTPUT_DIRECTORY ${QUORVA_VST3_BUNDLE}/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux
  LINK_DEPENDS ${CMAKE_BINARY_DIR}/quorva-vst3.map)
target_link_options(quorva-amp-pro-vst3 PRIVATE -Wl,--version-script=${CMAKE_BINARY_DIR}/quorva-vst3.map)

# The library deliverable with the framework's C exports (the Audio Unit wrapper around it
# needs macOS and is not built here).
file(WRITE ${CMAKE_BINARY_DIR}/quorva-library.map "{ global: norve_*; local: *; };\n")
add_library(quorva_amp_pro SHARED ${CMAKE_SOURCE_DIR}/src/entry/au_library.cpp)
target_link_libraries(quorva_amp_pro PRIVATE quorva quorva_ui)
set_target_properties(quorva_amp_pro PROPERTIES LINK_DEPENDS ${CMAKE_BINARY_DIR}/quorva-library.map)
target_link_options(quorva_amp_pro PRIVATE -Wl,--version-script=${CMAKE_BINARY_DIR}/quorva-library.map)

# Tests that load the deliverables with dlopen are told where they are and built after
# them; the test targets exist only once the top file has run, hence the deferred call.
function(quorva_wire_deliverable_tests)
  set(targets)
  foreach(test norve_vst3_host_test norve_vst3_lifecycle_test norve_vst3_state_test norve_vst3_view_test
               plugin_exports_test plugin_exit_test)
    quorva_test_target(target ${test})
    list(APPEND targets ${target})
  endforeach()
  list(REMOVE_DUPLICATES targets)
  foreach(test ${targets})
    if(TARGET ${test})
      add_dependencies(${test} quorva-amp-pro-vst3 quorva_amp_pro)
      target_compile_definitions(${test} PRIVATE
        QUORVA_VST3_MODULE="$<TARGET_FILE:quorva-amp-pro-vst3>"
        QUORVA_LIBRARY="$<TARGET_FILE:quorva_amp_pro>")
    endif()
  endforeach()
  # The view test plays a host with windows: it makes the parent window itself.
  quorva_test_target(view_test norve_vst3_view_test)
  if(view_test)
    target_link_libraries(${view_test} PRIVATE X11::X11)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_deliverable_tests)
