// The scope's GL pipeline: one program, one empty vertex array and the uniform buffer
// "Scope columns", kept in the renderer's primitive storage and made the first time a
// scope is prepared. A pipeline holds one buffer, so a frame draws one scope: a second
// scope prepared in the same frame would overwrite the first one's columns.
#include "displays/scope.hpp"

#include "norve/gpu/gl.hpp"

#include <cstdio>
#include <string>

namespace scope {

namespace {

class TracePipeline {
public:
    TracePipeline() {
        std::string error;
        const std::string vertex = std::string("#define SCOPE_VERTEX 1\n") + shader_source();
        program_ = norve_gpu::build_program(vertex.c_str(), shader_source(), error);
        if (program_ == 0) {
            std::fprintf(stderr, "norve: the scope shader does not build: %s\n", error.c_str());
            return;
        }
        GLuint block = glGetUniformBlockIndex(program_, "Scope");
        glUniformBlockBinding(program_, block, 0);
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(Uniform), nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    ~TracePipeline() {
        if (buffer_) glDeleteBuffers(1, &buffer_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (program_) glDeleteProgram(program_);
    }
    TracePipeline(const TracePipeline&) = delete;
    TracePipeline& operator=(const TracePipeline&) = delete;

    void write(const Uniform& u) {
        if (!program_) return;
        glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Uniform), &u);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    void draw() {
        if (!program_) return;
        glUseProgram(program_);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffer_);
        glBindVertexArray(vao_);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
    }

private:
    GLuint program_ = 0;
    GLuint vao_ = 0;
    GLuint buffer_ = 0;
};

}  // namespace

void Trace::prepare(norve_gpu::PrimitiveStorage& storage, const norve_gpu::Rectangle& bounds,
                    const norve_gpu::Viewport& viewport) const {
    Uniform u = uniform_;
    u.place = {bounds.x * viewport.scale, bounds.y * viewport.scale, viewport.scale, 0};
    storage.get_or_create<TracePipeline>().write(u);
}

void Trace::draw(norve_gpu::PrimitiveStorage& storage, const norve_gpu::PixelRect&) const {
    storage.get_or_create<TracePipeline>().draw();
}

}  // namespace scope
