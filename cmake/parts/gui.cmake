# The GUI toolkit (norve/gui) is a library of its own: only what draws or measures an
# editor links HarfBuzz, FreeType and the embedded fonts; the signal code, its tests and
# the render command link the base `norve` alone. Sources are globbed like everything else.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
find_package(Freetype REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
file(GLOB_RECURSE NORVE_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/norve/gui/*.cpp)
add_library(norve_gui STATIC ${NORVE_GUI_SOURCES})
target_link_libraries(norve_gui PUBLIC norve PRIVATE PkgConfig::HARFBUZZ Freetype::Freetype ICU::uc)
