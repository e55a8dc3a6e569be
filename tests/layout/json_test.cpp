// The layout files' JSON notation: floats, strings, the compact physical style and the
// indented form.
#include "layout/json.hpp"
#include "layout/physical.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using layout::json::Writer;

TEST(Json, FloatsAreShortestPlainWithOneDecimal) {
    struct Case { float value; const char* text; };
    // Whole values keep ".0", and small or large ones such as 0.000001 and 1e12 are written
    // without an exponent. NaN and infinity become null because JSON has no number for them. A
    // float cannot hold 16777217, so the literal itself is already rounded to 16777216 before
    // number sees it.
    const Case cases[] = {
        {5.0f, "5.0"},           {0.0924f, "0.0924"},       {270.0f, "270.0"},
        {864.0f, "864.0"},       {0.0f, "0.0"},             {-0.0f, "-0.0"},
        {std::nanf(""), "null"}, {std::numeric_limits<float>::infinity(), "null"},
        {203.33333f, "203.33333"}, {3.9269907f, "3.9269907"}, {5.656854f, "5.656854"},
        {-12.5f, "-12.5"},       {0.000001f, "0.000001"},   {1e12f, "1000000000000.0"},
        {16777217.0f, "16777216.0"}, {0.1f, "0.1"},          {-0.05f, "-0.05"},
    };
    for (const auto& c : cases) EXPECT_EQ(layout::json::number(c.value), c.text) << c.text;
}

// Whatever the magnitude, the text reads back as the same float.
TEST(Json, FloatsReadBackExactly) {
    uint32_t bits = 0x12345678;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so each run walks through the same sequence and a
        // failure can be repeated.
        bits = bits * 1664525u + 1013904223u;
        float v;
        // Taking the bits as a float reaches both signs and exponents of all sizes, which evenly
        // spread values would hardly do.
        std::memcpy(&v, &bits, sizeof v);
        // Infinities and NaNs are written as null and have no text to read back.
        if (!std::isfinite(v)) continue;
        std::string text = layout::json::number(v);
        float back = std::strtof(text.c_str(), nullptr);
        // Compares bits rather than values, since == would accept 0.0 in place of -0.0.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
}

TEST(Json, StringsEscapeOnlyQuotesBackslashesAndControls) {
    std::string out;
    Writer(out, Writer::Form::Compact).value(std::string_view("a\"b\\c/d\n\t\x01\x1f\x7f\xc3\xa9"));
    EXPECT_EQ(out, "\"a\\\"b\\\\c/d\\n\\t\\u0001\\u001f\x7f\xc3\xa9\"");
}

// Every key of the profile, in order, with the digits the scenes were baked from.
TEST(Json, CompactProfileIsExact) {
    // The adjacent literals join into one line that is compared as text, so key order and the lack
    // of spaces count too. Integer fields such as "meter_bars":10 have no decimal, while a whole
    // float such as "panel_depth":5.0 keeps one.
    const std::string expected =
        R"({"panel_color":[0.014,0.02,0.026],"monitor_color":[0.008,0.012,0.016],"header_color":[0.007,0.01,0.013],)"
        R"("metal_color":[0.46,0.49,0.53],"metal_roughness":0.32,"metal_anisotropy":0.38,"panel_depth":5.0,)"
        R"("panel_bevel":0.8,"groove_depth":2.2,"groove_bevel":0.12,"groove_width":2.0,"knob_height":26.33,)"
        R"("knob_bevel":1.36,"thumb_size":[21.0,11.0],"thumb_height":5.6,"thumb_lift":0.8,"thumb_bevel":1.12,)"
        R"("slot_half":4.0,"slot_depth":3.52,"thumb_margin":10.0,"collar_radius":1.09,"ring_radius":1.22,)"
        R"("ring_half_width":0.046,"ring_start":225.0,"ring_sweep":270.0,"ring_radiance":[2.7,0.42,0.045],)"
        R"("reflection_extent":4.0,"reflection_radial_knots":[0.86,1.28],"reflection_radial_rows":[0.125,0.875],)"
        R"("reflection_resolution":[256,96],"reflection_steps":12,"diffuser_color":[0.62,0.65,0.69],)"
        R"("diffuser_roughness":0.42,"diffuser_transmission":1.0,"diffuser_ior":1.46,"meter_recess":3.36,)"
        R"("meter_diffuser_depth":1.12,"meter_diffuser_thickness":0.64,"meter_emitter_depth":2.24,)"
        R"("meter_cell_inset":0.56,"meter_bars":10,"meter_gap":0.25,"meter_reflection_extent":16.0,)"
        R"("meter_radiance":[[0.084,1.512,4.2],[4.2,0.546,0.0924]]})";
    std::string out;
    Writer w(out, Writer::Form::Compact);
    layout::write(w, style::PROFILE);
    EXPECT_EQ(out, expected);
}

// Two spaces per level, ": " after keys, empty arrays as [], the closing bracket at the
// parent's indentation, no final line break; a depth continues an enclosing indentation.
TEST(Json, IndentedForm) {
    auto sample = [](std::string& out, int depth) {
        Writer w(out, Writer::Form::Indented, depth);
        w.begin_object();
        w.field("n", uint32_t(2));
        w.field("list", std::vector<std::string>{});
        w.field("pair", std::array<float, 2>{1, 0.5f});
        w.key("inner");
        w.begin_object();
        // An empty optional still writes its key, with null as the value.
        w.field("text", std::optional<std::string>{});
        w.end_object();
        w.end_object();
    };
    std::string top;
    sample(top, 0);
    EXPECT_EQ(top,
              "{\n"
              "  \"n\": 2,\n"
              "  \"list\": [],\n"
              "  \"pair\": [\n"
              "    1.0,\n"
              "    0.5\n"
              "  ],\n"
              "  \"inner\": {\n"
              "    \"text\": null\n"
              "  }\n"
              "}");
    // The enclosing object is already open at its key, so the first brace must follow on the same
    // line without indentation of its own.
    std::string nested = "{\n  \"amp\": ";
    sample(nested, 1);
    // The first 30 characters reach just past the quote that opens the second key, and show fields
    // at four spaces instead of two.
    EXPECT_EQ(nested.substr(0, 30), "{\n  \"amp\": {\n    \"n\": 2,\n    \"");
    // At depth 1 the innermost field has six spaces and the sample's own closing brace two. The
    // enclosing object's brace is left to the caller.
    EXPECT_TRUE(nested.ends_with("      \"text\": null\n    }\n  }"));
}

}  // namespace
