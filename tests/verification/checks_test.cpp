// The frame checks on small pixel fixtures built here: meters, the scope trace, the overlay
// un-premultiplying, file names, case-name matching and the PNG file itself.
#include "verification/checks.hpp"

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace {

using verification::Pixels;

// A width x height frame of one colour.
Pixels frame(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba) {
    Pixels p(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < p.size(); i += 4) std::copy(rgba.begin(), rgba.end(), p.begin() + i);
    return p;
}

void paint(Pixels& p, uint32_t width, uint32_t x, uint32_t y, std::array<uint8_t, 4> rgba) {
    std::copy(rgba.begin(), rgba.end(), p.begin() + (static_cast<size_t>(y) * width + x) * 4);
}

layout::Component component(std::string id, std::string kind, std::string appearance, layout::Bounds bounds) {
    layout::Component c(std::move(id), std::move(kind), std::move(appearance));
    c.bounds = bounds;
    return c;
}

TEST(Meters, WholeBarsOfALevel) {
    struct Row {
        float peak;
        uint32_t channel;
        int lit;
    };
    constexpr Row rows[] = {
        {0.1f, 0, 2},  {0.1f, 1, 2},  {0.1f, 2, 6}, {0.001f, 0, 0}, {0.0f, 3, 0},
        {1e-9f, 2, 0}, {2.0f, 0, 9}, {3.0f, 0, 10}, {1.0f, 3, 10}, {0.5f, 2, 8},
    };
    for (const Row& r : rows) EXPECT_EQ(verification::lit_bars(r.peak, r.channel), r.lit) << r.peak << " on " << r.channel;
}

// A 20 x 100 point meter at the origin drawn at scale 1 with `lit` bars in `colour`.
Pixels meter_frame(int lit, std::array<uint8_t, 4> colour) {
    Pixels p = frame(20, 100, {30, 33, 36, 255});
    for (int bar = 0; bar < lit; ++bar)
        for (int y = 100 - 10 * (bar + 1); y < 100 - 10 * bar; ++y) paint(p, 20, 10, static_cast<uint32_t>(y), colour);
    return p;
}

TEST(Meters, MaskAndRoleColour) {
    const std::vector<layout::Component> input = {component("utility.in", "meter", "input-left", {0, 0, 20, 100})};
    const std::vector<layout::Component> output = {component("utility.out", "meter", "output-left", {0, 0, 20, 100})};
    const std::array<uint8_t, 4> blue{60, 140, 230, 255}, amber{240, 170, 60, 255};
    struct Row {
        const char* name;
        const std::vector<layout::Component>* meters;
        std::array<float, 4> levels;
        Pixels pixels;
        std::optional<std::string> error;
    };
    const Row rows[] = {
        {"input at 0.1 lights two blue bars", &input, {0.1f, 0, 0, 0}, meter_frame(2, blue), std::nullopt},
        {"floor lights nothing", &input, {0.001f, 0, 0, 0}, meter_frame(0, blue), std::nullopt},
        {"a third bar too many", &input, {0.1f, 0, 0, 0}, meter_frame(3, blue),
         "Incorrect whole-bar mask: amp-signal, utility.in, bar 2, lit 2, brightness 230"},
        {"a bar missing", &input, {0.1f, 0, 0, 0}, meter_frame(1, blue),
         "Incorrect whole-bar mask: amp-signal, utility.in, bar 1, lit 2, brightness 36"},
        {"an input meter in amber", &input, {0.1f, 0, 0, 0}, meter_frame(2, amber),
         "Meter color differs from its input/output role: utility.in"},
        {"an output meter in blue", &output, {0, 0, 0.1f, 0}, meter_frame(6, blue),
         "Meter color differs from its input/output role: utility.out"},
        {"an output meter in amber", &output, {0, 0, 0.1f, 0}, meter_frame(6, amber), std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(verification::check_meters(*r.meters, r.levels, r.pixels, 20, 100, 1.0f, "amp-signal"), r.error) << r.name;
}

TEST(Scope, TraceCoverage) {
    ui::ProUi editor;  // no panel open
    // A 10-column scope at (5, 0, 10, 4): columns 5..14 of a 20 x 4 frame.
    auto traced = [](uint32_t columns, std::array<uint8_t, 4> colour) {
        Pixels p = frame(20, 4, {30, 33, 36, 255});
        for (uint32_t x = 5; x < 5 + columns; ++x) paint(p, 20, x, 3, colour);
        return p;
    };
    const std::array<uint8_t, 4> red{230, 80, 60, 255}, pale{250, 240, 230, 255}, faint{230, 80, 60, 100};
    const std::vector<layout::Component> scope = {component("utility.scope", "scope", "glass", {5, 0, 10, 4})};
    const std::vector<layout::Component> flat = {component("utility.scope", "scope", "glass", {5, 0, 0, 4})};
    struct Row {
        const char* name;
        std::vector<layout::Component> components;
        Pixels pixels;
        std::optional<std::string> error;
    };
    const Row rows[] = {
        {"every column", scope, traced(10, red), std::nullopt},
        {"nine of ten is enough", scope, traced(9, red), std::nullopt},
        {"eight of ten is not", scope, traced(8, red), "The scope's output trace is missing from 2 of 10 columns"},
        {"near-white is no trace", scope, traced(10, pale), "The scope's output trace is missing from 10 of 10 columns"},
        {"transparent is no trace", scope, traced(10, faint), "The scope's output trace is missing from 10 of 10 columns"},
        {"zero width passes", flat, traced(0, red), std::nullopt},
        {"no scope passes", {component("utility.other", "panel", "graphite", {5, 0, 10, 4})}, traced(0, red), std::nullopt},
        {"no components passes", {}, traced(0, red), std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(verification::check_scope_trace(editor, r.components, r.pixels, 1.0f, 20), r.error) << r.name;
}

TEST(Scope, OpenPanelsSkipTheCheck) {
    const std::vector<layout::Component> scope = {component("utility.scope", "scope", "glass", {0, 0, 10, 4})};
    const Pixels dark = frame(10, 4, {30, 33, 36, 255});
    struct Row {
        const char* name;
        std::function<void(ui::ProUi&)> open;
        bool checked;
    };
    const Row rows[] = {
        {"nothing open", [](ui::ProUi&) {}, true},
        {"settings", [](ui::ProUi& u) { u.settings_open = true; }, false},
        {"preset menu", [](ui::ProUi& u) { u.preset_menu_open = true; }, false},
        {"metronome panel in the standalone", [](ui::ProUi& u) { u.standalone = u.metronome_panel_open = true; }, false},
        {"metronome panel in a plug-in", [](ui::ProUi& u) { u.metronome_panel_open = true; }, true},
        {"tuner", [](ui::ProUi& u) { u.open_tuner(true); }, false},
    };
    for (const Row& r : rows) {
        ui::ProUi editor;
        r.open(editor);
        EXPECT_EQ(verification::check_scope_trace(editor, scope, dark, 1.0f, 10).has_value(), r.checked) << r.name;
            }
}

TEST(Overlay, Unpremultiply) {
    struct Row {
        std::array<uint8_t, 4> in, out;
    };
    constexpr Row rows[] = {
        {{100, 200, 0, 128}, {199, 255, 0, 128}},  {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{12, 34, 56, 0}, {12, 34, 56, 0}},         {{100, 200, 30, 255}, {100, 200, 30, 255}},
        {{1, 2, 3, 1}, {255, 255, 255, 1}},         {{50, 10, 0, 51}, {250, 50, 0, 51}},
    };
    for (const Row& r : rows) {
        Pixels p(r.in.begin(), r.in.end());
        verification::unpremultiply(p);
        EXPECT_EQ(Pixels(r.out.begin(), r.out.end()), p) << int(r.in[0]) << "," << int(r.in[3]);
    }
}

TEST(Scales, AcceptedRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const verification::ScaleRange* range;
        float scale;
        bool accepted;
    };
    const Row rows[] = {
        {&verification::CAPTURE_SCALES, 0.4f, false}, {&verification::CAPTURE_SCALES, 0.5f, true},
        {&verification::CAPTURE_SCALES, 8.0f, true},  {&verification::CAPTURE_SCALES, 8.5f, false},
        {&verification::CAPTURE_SCALES, nan, false},  {&verification::OVERLAY_SCALES, 0.5f, false},
        {&verification::OVERLAY_SCALES, 1.0f, true},  {&verification::OVERLAY_SCALES, 8.0f, true},
        {&verification::OVERLAY_SCALES, nan, false},  {&verification::OVERLAY_SCALES, -INFINITY, false},
    };
    for (const Row& r : rows) {
        const auto refusal = verification::refused(*r.range, r.scale);
        EXPECT_EQ(!refusal, r.accepted) << r.scale;
        if (refusal) {
            EXPECT_EQ(*refusal, r.range->refusal);
        }
    }
}

TEST(Names, CaptureFiles) {
    struct Row {
        float scale;
        const char* file;
    };
    constexpr Row rows[] = {{1.0f, "amp.png"}, {2.0f, "amp@2x.png"}, {1.5f, "amp@1.5x.png"}, {0.5f, "amp@0.5x.png"}, {8.0f, "amp@8x.png"}};
    for (const Row& r : rows) EXPECT_EQ(verification::capture_file_name("amp", r.scale), r.file);
    EXPECT_EQ(verification::scale_text(4.0f), "4");
}

TEST(Names, MatchingByPrefix) {
    auto names = [](const std::vector<std::string>& wanted) {
        std::vector<verification::Case> all;
        for (auto [tab, suffix] : std::vector<std::pair<uint8_t, std::string>>{
                 {0, ""}, {1, ""}, {0, "-stereo"}, {2, "-placement"}, {0, "-preset"}}) {
            verification::State s = verification::state(tab, 0, false);
            all.push_back({std::move(s.ui), std::move(s.tree), suffix});
        }
        std::vector<std::string> out;
        for (const auto& c : verification::matching_cases(std::move(all), wanted)) out.push_back(c.full_name());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names({}), (V{"amp", "pedals", "amp-stereo", "cab-model-placement", "amp-preset"}));
    EXPECT_EQ(names({"amp"}), (V{"amp", "amp-stereo", "amp-preset"}));
    EXPECT_EQ(names({"cab", "pedals"}), (V{"pedals", "cab-model-placement"}));
    EXPECT_EQ(names({"x", "y"}), V{});
}

TEST(Png, EightBitRgbaWithTheUsualMode) {
    test_support::TempFolder dir;
    const mode_t old = ::umask(022);
    const auto error = verification::write_png((dir / "f.png").string(), frame(3, 2, {1, 2, 3, 4}), 3, 2);
    ::umask(old);
    ASSERT_EQ(error, std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "f.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    const std::vector<uint8_t> bytes = test_support::read_bytes(dir / "f.png");
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[19], 3u);  // width
    EXPECT_EQ(bytes[23], 2u);  // height
    EXPECT_EQ(bytes[24], 8u);  // bit depth
    EXPECT_EQ(bytes[25], 6u);  // colour type: RGBA
}

}  // namespace
