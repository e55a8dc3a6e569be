// Headless frames of the fallback widgets and the scope, read back and probed: the scope's
// orange trace must be visible on nine tenths of its columns, meters must light whole
// bars in the colour of their role, and the knob's and slider's marks must sit where
// their values put them.
#include "displays/meter.hpp"
#include "displays/scope.hpp"
#include "widgets/knob.hpp"
#include "widgets/slider.hpp"

#include "../norve/gpu/headless.hpp"
#include "../widgets/rig.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace norve_gui;
using gpu_test::Rgba;

// Draws one widget filling a w x h window at a scale and reads the frame back.
template <class W>
bool frame(gpu_test::Headless& gpu, W widget, Size window, float scale = 1) {
    if (!gpu.open(uint32_t(std::lround(window.width * scale)), uint32_t(std::lround(window.height * scale)))) return false;
    rig::Rig<W> r(widget, window);
    gpu.begin(scale);
    r.driver.runtime().draw(*gpu.renderer);
    gpu.render(Color{0.115f, 0.13f, 0.14f, 1});
    return true;
}

// The scope check of the verification tools: a column is traced when some pixel has
// red > 120, alpha > 128 and red > min(blue + 40, 255).
int traced_columns(const gpu_test::Headless& gpu, uint32_t width, uint32_t height) {
    int traced = 0;
    for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t y = 0; y < height; ++y) {
            Rgba p = gpu.at(x, y);
            if (p.r > 120 && p.a > 128 && p.r > std::min(p.b + 40, 255)) {
                ++traced;
                break;
            }
        }
    }
    return traced;
}

TEST(Frames, ScopeOutputTraceIsVisible) {
    for (float scale : {1.0f, 1.5f}) {
        displays::Scope scope;
        for (size_t k = 0; k < scope.points.size(); ++k) {
            float v = 0.6f * std::sin(float(k) * 0.15f);
            scope.points[k] = {-0.2f, 0.2f, v - 0.05f, v + 0.05f};
        }
        gpu_test::Headless gpu;
        if (!frame(gpu, scope, {230, 92}, scale)) return;
        uint32_t w = gpu.frame->width(), h = gpu.frame->height();
        int traced = traced_columns(gpu, w, h);
        EXPECT_GE(traced, int(9 * w / 10)) << "scale " << scale;
    }
}

TEST(Frames, HiddenScopeDrawsNothing) {
    displays::Scope scope;
    scope.points.fill({-0.5f, 0.5f, -0.5f, 0.5f});
    scope.shown = false;
    gpu_test::Headless gpu;
    if (!frame(gpu, scope, {230, 92})) return;
    EXPECT_EQ(traced_columns(gpu, 230, 92), 0);
    EXPECT_TRUE(gpu_test::near(gpu.at(115, 46), gpu.at(2, 2)));
}

TEST(Frames, MetersLightWholeBarsInTheirColours) {
    struct Case { float level; uint8_t kind; int lit; };
    const Case cases[] = {{1.0f, 0, 7}, {1.0f, 1, 10}, {0.01f, 1, 3}, {NAN, 0, 0}};
    for (const auto& c : cases) {
        gpu_test::Headless gpu;
        if (!frame(gpu, displays::Meter{c.level, c.kind, false}, {16, 100})) return;
        for (int i = 0; i < 10; ++i) {
            Rgba p = gpu.at(8, uint32_t(100 - (i + 0.5f) * 10));
            int brightness = std::max({p.r, p.g, p.b});
            EXPECT_EQ(brightness >= 161, i < c.lit) << c.level << " bar " << i << " " << p;
            if (i < c.lit) {
                EXPECT_EQ(p.b > p.r, c.kind == 0) << c.level << " bar " << i << " " << p;
            }
        }
    }
}

TEST(Frames, KnobValueDot) {
    // The dot of an unlit knob is darker than the top disk around it.
    struct Case { float value; float dx; float dy; };
    const float r = 0.77f * 20, d = r * std::sqrt(0.5f);
    const Case cases[] = {{0, -d, d}, {0.5f, 0, -r}, {1, d, d}};
    for (const auto& c : cases) {
        widgets::Knob k;
        k.face.value = c.value;
        gpu_test::Headless gpu;
        if (!frame(gpu, k, {100, 48})) return;
        Rgba dot = gpu.at(uint32_t(50 + c.dx), uint32_t(24 + c.dy));
        Rgba across = gpu.at(uint32_t(50 - c.dx), uint32_t(24 - c.dy));
        EXPECT_TRUE(gpu_test::near(dot, {41, 46, 48, 255}, 3)) << c.value << " " << dot;
        EXPECT_FALSE(gpu_test::near(across, {41, 46, 48, 255}, 3)) << c.value << " " << across;
    }
}

TEST(Frames, SliderThumbMark) {
    for (float shown : {0.0f, 1.0f}) {
        widgets::Slider s;
        s.shown = shown;
        s.lit = true;
        gpu_test::Headless gpu;
        if (!frame(gpu, s, {229, 22})) return;
        float tx = 4 + shown * 200;
        Rgba mark = gpu.at(uint32_t(tx + 10.5f), 11);
        Rgba body = gpu.at(uint32_t(tx + 4), 11);
        EXPECT_TRUE(gpu_test::near(mark, {13, 14, 15, 255}, 3)) << shown << " " << mark;
        EXPECT_TRUE(gpu_test::near(body, {77, 84, 89, 255}, 3)) << shown << " " << body;
    }
}

}  // namespace
