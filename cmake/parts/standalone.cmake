# The standalone program: tool commands, and the standalone host with the editor window in
# a module of its own (quorva-amp-pro-standalone-host.so beside the program), loaded only
# when the host starts or a command that draws the editor runs (the image words, a
# walkthrough video). The program itself links the base library alone, and only what it
# uses of it, so a tool command maps no windowing, GL, text or device library.
add_executable(quorva-amp-pro-standalone ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quorva-amp-pro-standalone PRIVATE quorva ${CMAKE_DL_LIBS})
target_link_options(quorva-amp-pro-standalone PRIVATE -Wl,--as-needed)
# The tools read recordings below the source tree; QUORVA_PROJECT_ROOT overrides it at run time.
target_compile_definitions(quorva PRIVATE QUORVA_PROJECT_ROOT="${CMAKE_SOURCE_DIR}")

file(WRITE ${CMAKE_BINARY_DIR}/quorva-standalone-host.map "{ global: quorva_standalone_host; quorva_editor_tool; local: *; };\n")
add_library(quorva-amp-pro-standalone-host MODULE ${CMAKE_SOURCE_DIR}/src/entry/standalone_host.cpp)
# The editor's commands: the image words and the walkthrough with its headless editor.
add_library(quorva_editor_tools OBJECT ${CMAKE_SOURCE_DIR}/src/entry/editor_tools.cpp)
target_link_libraries(quorva_editor_tools PUBLIC quorva_verification quorva_walkthrough)
target_link_libraries(quorva-amp-pro-standalone-host PRIVATE quorva quorva_ui quorva_editor_tools
  quorva_verification_words)
set_target_properties(quorva-amp-pro-standalone-host PROPERTIES
  PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${CMAKE_BINARY_DIR}/quorva-standalone-host.map)
target_link_options(quorva-amp-pro-standalone-host PRIVATE
  -Wl,--version-script=${CMAKE_BINARY_DIR}/quorva-standalone-host.map)
# Building the program builds its host module, so whatever runs the program has both.
add_dependencies(quorva-amp-pro-standalone quorva-amp-pro-standalone-host)
