// What the quad and sprite pipelines share: one program that draws a four-vertex strip per
// instance, each instance a record of vec4 attributes (locations 0 .. n-1) in one buffer.
// The renderer uploads every record of a frame once and then draws ranges of them in
// painter's order; the vertex shaders take the frame size (u_viewport) and the y flip
// (u_flip: 1 with clip control's top-left origin, -1 without it).
#pragma once

#include <cstddef>
#include <string>

#include "norve/gpu/geometry.hpp"
#include "norve/gpu/gl.hpp"

namespace norve_gpu {

class InstancedPipeline {
public:
    // Needs a current context; `error` stays empty on success.
    InstancedPipeline(const char* vertex_source, const char* fragment_source, GLuint vec4s_per_record,
                      std::string& error);
    ~InstancedPipeline();
    InstancedPipeline(const InstancedPipeline&) = delete;
    InstancedPipeline& operator=(const InstancedPipeline&) = delete;

    GLuint program() const { return program_; }
    // Replaces the buffer's records; the storage only grows.
    void upload(const void* records, size_t count);
    // Draws records first .. first + count - 1 of the last upload.
    void draw(size_t first, size_t count, const Viewport& viewport, bool clip_control);

private:
    GLuint program_ = 0, vao_ = 0, buffer_ = 0;
    GLint viewport_location_ = -1, flip_location_ = -1;
    GLuint attributes_ = 0;
    size_t capacity_ = 0;
};

}  // namespace norve_gpu
