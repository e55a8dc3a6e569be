// OpenGL 3.3 core entry points for the GPU layer, plus the helpers every pipeline needs:
// compiling a program from GLSL sources (reporting why it failed) and making a texture. GL calls
// resolve through glvnd's libOpenGL, which dispatches to whichever context is current
// on the calling thread (EGL surfaceless or EGL on X11 alike).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>

namespace norve_gpu {

// A linked program, or 0 with the compiler's or linker's log in `error`.
GLuint build_program(const char* vertex_source, const char* fragment_source, std::string& error);

// A new 2-D texture, bound, of one level, clamped at its edges, filtered with `filter`.
GLuint new_texture(GLint filter);

// The GLSL prelude shared by our shaders: version line and the sRGB decode used for
// every colour that arrives in sRGB (uniforms, cairo images).
extern const char* const glsl_prelude;

}  // namespace norve_gpu
