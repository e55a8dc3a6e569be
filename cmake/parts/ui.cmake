# The product's editor code (src/ui/, src/layout*, src/style*, src/widgets/, src/displays/) is a library of its own over
# the GUI toolkit, so that only what builds or measures an editor links HarfBuzz: the base
# `quorva` library, the signal tests and the render command stay without it. Its tests
# (tests/layout, tests/style, tests/ui, tests/widgets, tests/displays) and benchmarks named
# layout_*, ui_* or widgets_* link it.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
file(GLOB_RECURSE QUORVA_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp ${CMAKE_SOURCE_DIR}/src/layout/*.cpp ${CMAKE_SOURCE_DIR}/src/style/*.cpp
  ${CMAKE_SOURCE_DIR}/src/widgets/*.cpp ${CMAKE_SOURCE_DIR}/src/displays/*.cpp)
list(APPEND QUORVA_UI_SOURCES ${CMAKE_SOURCE_DIR}/src/layout.cpp ${CMAKE_SOURCE_DIR}/src/style.cpp)
add_library(quorva_ui STATIC ${QUORVA_UI_SOURCES})
target_link_libraries(quorva_ui PUBLIC quorva norve_gui PRIVATE OpenSSL::Crypto)
