// The checks a frame of a baked view must pass, on 8-bit RGBA pixels read back at a scale:
// a meter lights exactly the whole bars its level reaches (brightness, the largest of red,
// green and blue, at least 161) in the colour of its role, and the scope's output trace
// shows in nine tenths of its columns. Each gives nothing when it passes, else what failed.
#pragma once

#include "layout/manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace checks {

struct Frame {
    const std::vector<uint8_t>& rgba;
    uint32_t width = 0;
    float scale = 1;

    const uint8_t* at(float x, float y) const {
        const auto px = static_cast<size_t>(std::max(0.0f, x * scale)), py = static_cast<size_t>(std::max(0.0f, y * scale));
        return rgba.data() + (py * width + px) * 4;
    }
};

struct Meter {
    std::string id;
    layout::Bounds bounds{};
    float level = 0;  // 0..1
    bool input = false;
};

inline std::optional<std::string> meter_bars(const Frame& frame, const Meter& m) {
    const int lit = static_cast<int>(std::floor(m.level * 10));
    const auto& b = m.bounds;
    for (int i = 0; i < 10; ++i) {
        const uint8_t* p = frame.at(b[0] + b[2] / 2, b[1] + b[3] - (i + 0.5f) * b[3] / 10);
        const int brightness = std::max({p[0], p[1], p[2]});
        if ((brightness >= 161) != (i < lit))
            return fmt::format("{}: bar {}, lit {}, brightness {}", m.id, i, lit, brightness);
        if (i < lit && (p[2] > p[0]) != m.input) return fmt::format("{}: bar {} has the other role's colour", m.id, i);
    }
    return std::nullopt;
}

inline std::optional<std::string> scope_trace(const Frame& frame, const layout::Bounds& b) {
    auto pixel = [&](float v) { return static_cast<uint32_t>(std::max(0.0f, std::round(v * frame.scale))); };
    const uint32_t x0 = pixel(b[0]), x1 = pixel(b[0] + b[2]), y0 = pixel(b[1]), y1 = pixel(b[1] + b[3]);
    uint32_t traced = 0;
    for (uint32_t x = x0; x < x1; ++x)
        for (uint32_t y = y0; y < y1; ++y) {
            const uint8_t* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
            if (p[0] > 120 && p[3] > 128 && p[0] > std::min(p[2] + 40, 255)) {
                ++traced;
                break;
            }
        }
    const uint32_t n = x1 - x0;
    if (traced >= 9 * n / 10) return std::nullopt;
    return fmt::format("the output trace is missing from {} of {} columns", n - traced, n);
}

}  // namespace checks
