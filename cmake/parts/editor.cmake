# The editor's windows and host norve_editor: X11 windows (child and top-level), XKB
# keyboard translation, Xcursor cursors, the CLIPBOARD, drawing through norve_gpu.
find_package(PkgConfig REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xcursor X11_xcb)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)

file(GLOB_RECURSE NORVE_EDITOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/norve/editor/*.cpp)
list(FILTER NORVE_EDITOR_SOURCES EXCLUDE REGEX "/(adapter_note|param_gesture|param_cache|editor_bridge)\\.cpp$")  # in the base norve
add_library(norve_editor STATIC ${NORVE_EDITOR_SOURCES})
target_link_libraries(norve_editor PUBLIC norve_gpu X11::X11 X11::Xcursor X11::X11_xcb PkgConfig::XKBCOMMON)

# The VST3 editor view over the editor host: linked by the bundle and the view's tests.
add_library(norve_vst3_view STATIC ${CMAKE_SOURCE_DIR}/norve/vst3/view.cpp)
target_link_libraries(norve_vst3_view PUBLIC norve_editor)

quorva_link_matching("^norve_editor(_.*)?_test$" norve_vst3_view)
