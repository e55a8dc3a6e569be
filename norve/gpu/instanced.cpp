/*
 * Draws ranges of per-instance records as four-vertex strips. The constructor builds the program
 * and a vertex array, upload fills the buffer, and draw aims the attributes at the wanted range.
 * If the program fails to build, no vertex array or buffer is made, so program() has to be checked
 * before the other calls.
 */
#include "norve/gpu/instanced.hpp"

namespace norve_gpu {

InstancedPipeline::InstancedPipeline(const char* vertex_source, const char* fragment_source, GLuint vec4s_per_record,
                                     std::string& error)
    : attributes_(vec4s_per_record) {
    program_ = build_program(vertex_source, fragment_source, error);
    if (program_ == 0) return;
    viewport_location_ = glGetUniformLocation(program_, "u_viewport");
    flip_location_ = glGetUniformLocation(program_, "u_flip");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    for (GLuint i = 0; i < attributes_; ++i) {
        glEnableVertexAttribArray(i);
        // A divisor of 1 advances the attribute once per instance, so all four corners read the
        // same record and the shader must tell them apart by other means.
        glVertexAttribDivisor(i, 1);
    }
    glBindVertexArray(0);
}

InstancedPipeline::~InstancedPipeline() {
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

void InstancedPipeline::upload(const void* records, size_t count) {
    if (count == 0) return;
    const size_t stride = attributes_ * 4 * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    auto bytes = static_cast<GLsizeiptr>(count * stride);
    // Capacity counts records, not bytes. A smaller upload overwrites only the front of the
    // buffer, and older records remain behind it.
    if (count > capacity_) {
        glBufferData(GL_ARRAY_BUFFER, bytes, records, GL_STREAM_DRAW);
        capacity_ = count;
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, records);
    }
}

void InstancedPipeline::draw(size_t first, size_t count, const Viewport& viewport, bool clip_control) {
    if (count == 0) return;
    glUseProgram(program_);
    glUniform2f(viewport_location_, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    glUniform1f(flip_location_, clip_control ? 1.0f : -1.0f);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // GL 3.3 has no base instance: the attribute pointers start at the range instead.
    const size_t stride = attributes_ * 4 * sizeof(float);
    for (GLuint i = 0; i < attributes_; ++i) {
        // With three vec4s per record the stride is 48 bytes, so attribute 2 of a range starting
        // at record 10 begins at 480 + 32 = 512. The pointer call captures the buffer bound at
        // that moment, hence the bind above.
        auto offset = first * stride + i * 4 * sizeof(float);
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), reinterpret_cast<const void*>(offset));
    }
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
}

}  // namespace norve_gpu
