# The standalone program: tool commands and the standalone host with the editor window.
add_executable(quorva-amp-pro-standalone ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quorva-amp-pro-standalone PRIVATE quorva quorva_ui)
# The tools read recordings below the source tree; QUORVA_PROJECT_ROOT overrides it at run time.
target_compile_definitions(quorva PRIVATE QUORVA_PROJECT_ROOT="${CMAKE_SOURCE_DIR}")
