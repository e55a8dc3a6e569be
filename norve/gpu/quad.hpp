// Quads: rectangles with per-corner radii, a border and a blurred drop shadow, drawn by one
// signed-distance-field shader that antialiases its own edges. Colours arrive in sRGB with
// straight alpha and are blended in linear light by the sRGB frame.
#pragma once

#include <string>
#include <vector>

#include "norve/gpu/geometry.hpp"
#include "norve/gpu/gl.hpp"
#include "norve/gpu/instanced.hpp"
#include "norve/gui/painter.hpp"

namespace norve_gpu {

using norve_gui::Border;
using norve_gui::Quad;
using norve_gui::Radius;
using norve_gui::Shadow;

// One quad as the shader takes it, in physical pixels.
struct QuadInstance {
    float bounds[4];
    float background[4];
    float border_color[4];
    float radii[4];
    float shadow_color[4];
    float shadow_offset_blur_border[4];  // offset x, offset y, blur, border width
};

QuadInstance quad_instance(const Quad& quad, Color background, Vector translation, float scale);

class QuadPipeline {
public:
    explicit QuadPipeline(std::string& error);  // needs a current context; error empty on success

    // Uploads every quad of the frame once; draw() then draws ranges of it.
    void upload(const std::vector<QuadInstance>& quads) { instanced_.upload(quads.data(), quads.size()); }
    void draw(size_t first, size_t count, const Viewport& viewport, bool clip_control) {
        instanced_.draw(first, count, viewport, clip_control);
    }

private:
    InstancedPipeline instanced_;
};

}  // namespace norve_gpu
