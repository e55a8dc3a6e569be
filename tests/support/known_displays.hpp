// Displays with a known picture, for tests that check drawn frames: meter peaks giving 7 input
// bars (0 dB on -27..+8), 3 (about -16.5 dB), 6 and 0 output bars (-20 dB and the floor on
// -60..0), and a scope trace from -0.5 to 0.5 in every output column.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "norve/gpu/headless.hpp"
#include "ui.hpp"
#include "verification/checks.hpp"

namespace test_support {

inline constexpr std::array<float, 4> KNOWN_PEAKS{1.0f, 0.15f, 0.1f, 0.0f};

inline void show_known_displays(ui::ProUi& editor) {
    editor.telemetry_copy.meters = KNOWN_PEAKS;
    for (auto& p : editor.telemetry_copy.points) p = {0, 0, -0.5f, 0.5f};
    editor.telemetry_copy.points_written = 400;
    editor.scope_scroll.position = 400;
}

// The frame read back into `gpu` at `scale` shows the known displays where `components` put
// them: the meter and scope checks pass and the four meters are there.
inline void expect_known_displays(const ui::ProUi& editor, const std::vector<layout::Component>& components,
                                  const gpu_test::Headless& gpu, float scale, const std::string& view) {
    EXPECT_EQ(verification::check_meters(components, KNOWN_PEAKS, gpu.pixels, gpu.width, gpu.frame->height(), scale, view),
              std::nullopt);
    EXPECT_EQ(verification::check_scope_trace(editor, components, gpu.pixels, scale, gpu.width), std::nullopt) << view;
    EXPECT_EQ(std::ranges::count(components, std::string("meter"), &layout::Component::kind), 4) << view;
}

}  // namespace test_support
