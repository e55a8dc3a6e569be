# The product's editor code (src/ui/, src/layout*, src/style*, src/widgets/, src/displays/,
# src/artwork/)
# is a library of its own over the GUI toolkit, so that only what builds or measures an
# editor links HarfBuzz: the base `quorva` library, the signal tests and the render command
# stay without it. Its tests (tests/layout, tests/style, tests/ui, tests/widgets,
# tests/displays), benchmarks named layout_*, ui_*, widgets_* or preset_menu_* and fuzz targets
# named fitted_* link it.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
file(GLOB_RECURSE QUORVA_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp ${CMAKE_SOURCE_DIR}/src/layout/*.cpp ${CMAKE_SOURCE_DIR}/src/style/*.cpp
  ${CMAKE_SOURCE_DIR}/src/widgets/*.cpp ${CMAKE_SOURCE_DIR}/src/displays/*.cpp)
# The artwork compositor (src/artwork/, cmake/parts/artwork.cmake) belongs to the editor: its
# scenes sit under the editor's widgets. The baked package in src/artwork/baked/ does not.
file(GLOB QUORVA_ARTWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/artwork/*.cpp)
list(APPEND QUORVA_UI_SOURCES ${CMAKE_SOURCE_DIR}/src/layout.cpp ${CMAKE_SOURCE_DIR}/src/style.cpp
  ${QUORVA_ARTWORK_SOURCES})
add_library(quorva_ui STATIC ${QUORVA_UI_SOURCES})
target_link_libraries(quorva_ui PUBLIC quorva norve_gui ZLIB::ZLIB PRIVATE OpenSSL::Crypto)
# Every view reads the editor object, help, layout, style and the toolkit's widget templates:
# parsed once into a precompiled header, they take a quarter less of each file's compile time.
target_precompile_headers(quorva_ui PRIVATE [["ui.hpp"]] [["help.hpp"]] [["layout.hpp"]] [["style/controls.hpp"]]
  <norve/gui/widgets/button.hpp> <norve/gui/widgets/container.hpp> <norve/gui/widgets/linear.hpp>
  <norve/gui/widgets/mouse_area.hpp> <norve/gui/widgets/space.hpp> <norve/gui/widgets/text.hpp>)
# The editor factory hands the editor host an application that takes the window's input,
# so the editor library links the framework's windowing side as well.
target_link_libraries(quorva_ui PUBLIC norve_editor)
# The editor draws the scope itself, so it links the GPU layer; the scope's shader is
# embedded from assets/shaders/ with .incbin, rebuilt whenever the file changes.
target_link_libraries(quorva_ui PUBLIC norve_gpu)
set(QUORVA_SCOPE_SHADER ${CMAKE_SOURCE_DIR}/assets/shaders/scope.glsl)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/displays/scope_shader.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_SCOPE_SHADER=\"${QUORVA_SCOPE_SHADER}\""
  OBJECT_DEPENDS "${QUORVA_SCOPE_SHADER}")
