// The scope shader's text, embedded from assets/shaders/scope.glsl when the program is
// built (the path comes from cmake/parts/ui.cmake) and ended with a zero byte.
#include "displays/scope.hpp"

extern "C" const char quorva_scope_shader[];

__asm__(".section .rodata\n"
        ".global quorva_scope_shader\n"
        "quorva_scope_shader:\n"
        ".incbin \"" QUORVA_SCOPE_SHADER "\"\n"
        ".byte 0\n"
        ".previous\n");

namespace scope {

const char* shader_source() { return quorva_scope_shader; }

}  // namespace scope
