# The standalone program: tool commands, and the standalone host with the editor window in
# a module of its own (quorva-amp-pro-standalone-host.so beside the program), loaded only
# when the host starts. The program itself links the base library alone, and only what it
# uses of it, so a tool command maps no windowing, GL, text or device library.
add_executable(quorva-amp-pro-standalone ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quorva-amp-pro-standalone PRIVATE quorva ${CMAKE_DL_LIBS})
target_link_options(quorva-amp-pro-standalone PRIVATE -Wl,--as-needed)
# The tools read recordings below the source tree; QUORVA_PROJECT_ROOT overrides it at run time.
target_compile_definitions(quorva PRIVATE QUORVA_PROJECT_ROOT="${CMAKE_SOURCE_DIR}")

file(WRITE ${CMAKE_BINARY_DIR}/quorva-standalone-host.map "{ global: quorva_standalone_host; local: *; };\n")
add_library(quorva-amp-pro-standalone-host MODULE ${CMAKE_SOURCE_DIR}/src/entry/standalone_host.cpp)
target_link_libraries(quorva-amp-pro-standalone-host PRIVATE quorva quorva_ui)
set_target_properties(quorva-amp-pro-standalone-host PROPERTIES
  PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${CMAKE_BINARY_DIR}/quorva-standalone-host.map)
target_link_options(quorva-amp-pro-standalone-host PRIVATE
  -Wl,--version-script=${CMAKE_BINARY_DIR}/quorva-standalone-host.map)
# Building the program builds its host module, so whatever runs the program has both.
add_dependencies(quorva-amp-pro-standalone quorva-amp-pro-standalone-host)
