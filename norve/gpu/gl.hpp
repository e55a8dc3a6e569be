// OpenGL 3.3 core entry points for the GPU layer, plus the two helpers every pipeline
// needs: compiling a program from GLSL sources and reporting why it failed. GL calls
// resolve through glvnd's libOpenGL, which dispatches to whichever context is current
// on the calling thread (EGL surfaceless or EGL on X11 alike).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>

namespace norve_gpu {

// A linked program, or 0 with the compiler's or linker's log in `error`.
GLuint build_program(const char* vertex_source, const char* fragment_source, std::string& error);

// The GLSL prelude shared by our shaders: version line and the sRGB decode used for
// every colour that arrives in sRGB (uniforms, cairo images).
extern const char* const glsl_prelude;

}  // namespace norve_gpu
