# The GPU layer norve_gpu: EGL contexts (surfaceless and X11), the sRGB frame and its
# readback, the PNG writer, cairo path images and the OpenGL renderer. Only what draws
# links it; the signal code and the render command never see GL.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

file(GLOB_RECURSE NORVE_GPU_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/norve/gpu/*.cpp)
add_library(norve_gpu STATIC ${NORVE_GPU_SOURCES})
target_link_libraries(norve_gpu PUBLIC norve_gui OpenGL::OpenGL OpenGL::EGL PNG::PNG PkgConfig::CAIRO)

# Tests of the GPU layer (tests/norve/gpu/) and its benchmarks (bench/gpu_*) link it.
quorva_link_matching("^(norve_gpu(_.*)?_test|gpu_.*_bench)$" norve_gpu)
