// Walkthrough timelines: the strict reader, the validation rules and the segment options.
#include "walkthrough/timeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/temp_folder.hpp"

namespace {

using walkthrough::Action;
using walkthrough::Button;
using walkthrough::Cue;
using walkthrough::Options;
using walkthrough::Timeline;

// Gives comparisons and failure messages one readable text: the stored error, or "(read)" when the
// variant holds a timeline. Calling std::get<std::string> on a result that was wrongly accepted
// would throw instead.
std::string error_of(const std::variant<Timeline, std::string>& result) {
    const auto* e = std::get_if<std::string>(&result);
    return e ? *e : std::string("(read)");
}

// Besides the plain spellings, this pins three special ones. A null reads like a missing key, so
// "end_y": null and "count": null become nullopt. A press without "button" is the left one, and
// {"right": null} names the same button as "right".
TEST(TimelineReader, ReadsEveryKindWithItsFields) {
    const auto read = walkthrough::parse(R"({
        "duration": 10, "initial_preset": "factory:clean", "initial_name": " Mine ",
        "initial_params": {"101": 4, "2": 0.5},
        "events": [
            {"time": 0, "kind": "param", "id": 100, "value": 3, "end": 4, "end_value": 7.5},
            {"time": 0.5, "kind": "pointer", "x": 10, "y": 20.5, "end": 1, "end_x": 30, "end_y": null},
            {"time": 1, "kind": "pointer", "target": "amp.knob"},
            {"time": 1, "kind": "press"},
            {"time": 1, "kind": "release", "button": "right"},
            {"time": 1, "kind": "press", "button": {"right": null}},
            {"time": 2, "kind": "modifiers", "shift": true},
            {"time": 2, "kind": "tab", "tab": "cab"},
            {"time": 2, "kind": "window", "first_slot": 3},
            {"time": 3, "kind": "preset", "name": "factory:lead"},
            {"time": 3, "kind": "menu", "id": 11},
            {"time": 3, "kind": "choose", "id": 11, "index": 2, "count": null}
        ]})");
    ASSERT_TRUE(std::holds_alternative<Timeline>(read)) << error_of(read);
    const auto& t = std::get<Timeline>(read);
    EXPECT_EQ(t.duration, 10);
    EXPECT_EQ(t.initial_preset, "factory:clean");
    EXPECT_EQ(t.initial_name, " Mine ");
    EXPECT_EQ(t.initial_params, (std::map<uint32_t, double>{{2, 0.5}, {101, 4}}));
    // Several cues share a time of 1, 2 or 3 and must stay in document order, since the vectors
    // are compared element by element.
    const std::vector<Cue> expected = {
        {0, {Action::Param{100, 3, 4.0, 7.5}}},
        {0.5, {Action::Pointer{10.0f, 20.5f, std::nullopt, 1.0, 30.0f, std::nullopt}}},
        {1, {Action::Pointer{std::nullopt, std::nullopt, "amp.knob", std::nullopt, std::nullopt, std::nullopt}}},
        {1, {Action::Press{Button::Left}}},
        {1, {Action::Release{Button::Right}}},
        {1, {Action::Press{Button::Right}}},
        {2, {Action::Modifiers{false, true}}},
        {2, {Action::Tab{"cab"}}},
        {2, {Action::Window{3}}},
        {3, {Action::Preset{"factory:lead"}}},
        {3, {Action::Menu{11}}},
        {3, {Action::Choose{11, 2, std::nullopt}}},
    };
    EXPECT_EQ(t.events, expected);
}

// The array form gives values by position, duration first and events last. The nulls in between
// stand for fields left out, so the result equals that of an object without those keys.
TEST(TimelineReader, TheArrayFormReadsLikeTheObject) {
    const auto object = walkthrough::parse(R"({"duration": 2, "events": [{"time": 1, "kind": "press"}]})");
    const auto array = walkthrough::parse(R"([2, null, null, null, [{"time": 1, "kind": "press"}]])");
    ASSERT_TRUE(std::holds_alternative<Timeline>(array)) << error_of(array);
    EXPECT_EQ(std::get<Timeline>(array), std::get<Timeline>(object));
    EXPECT_EQ(std::get<Timeline>(array).initial_preset, "init");
}

// Each refusal names what is wrong; the wording past the key is the reader's own.
TEST(TimelineReader, RefusesWhatTheFormatDoesNotName) {
    // The reason is the full expected message, or null where a refusal with some nonempty text is
    // enough, as for the two rows of malformed JSON at the end.
    struct Case {
        const char* text;
        const char* reason;
    };
    // An integer is judged by how it is written as well as by its size: 3.0 is refused as an id,
    // and 4294967296 is one above the uint32_t maximum. The reader bounds first_slot only by 64
    // bits; the limit of 5 belongs to validation. Repeats are caught in two ways: "duration" twice
    // is the same key text, while "2" and "02" differ as text but both convert to id 2.
    const Case cases[] = {
        {R"({"duration": 1, "events": [], "speed": 2})", R"(unknown key "speed")"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "press", "x": 1}]})", R"(events[0]: unknown key "x")"},
        {R"({"duration": 1, "duration": 2, "events": []})", R"(repeated key "duration")"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "press", "button": "middle"}]})",
         R"(events[0]: key "button" must be "left" or "right")"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "press", "button": {"left": 1}}]})",
         R"(events[0]: key "button" must be "left" or "right")"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "menu", "id": 3.0}]})",
         R"(events[0]: key "id" must be an integer from 0 to 4294967295)"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "menu", "id": 4294967296}]})",
         R"(events[0]: key "id" must be an integer from 0 to 4294967295)"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "window", "first_slot": -1}]})",
         R"(events[0]: key "first_slot" must be an integer from 0 to 18446744073709551615)"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "jump"}]})", R"(events[0]: unknown kind "jump")"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "Press"}]})", R"(events[0]: unknown kind "Press")"},
        {R"({"duration": 1, "events": [{"time": 0}]})", R"(events[0]: missing key "kind")"},
        {R"({"duration": 1, "events": [{"kind": "press"}]})", R"(events[0]: missing key "time")"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "tab"}]})", R"(events[0]: missing key "tab")"},
        {R"({"duration": null, "events": []})", R"(key "duration" must be a number)"},
        {R"({"duration": "1", "events": []})", R"(key "duration" must be a number)"},
        {R"({"events": []})", R"(missing key "duration")"},
        {R"({"duration": 1, "events": {}})", R"(key "events" must be an array)"},
        {R"({"duration": 1, "events": [], "initial_params": {"x": 1}})", R"(initial_params: key "x" is not a parameter id)"},
        {R"({"duration": 1, "events": [], "initial_params": {"2": 1, "02": 1}})",
         "initial_params: parameter id 2 is given twice"},
        {R"({"duration": 1, "events": [{"time": 0, "kind": "modifiers", "alt": 1}]})",
         R"(events[0]: key "alt" must be a boolean)"},
        {R"([1, null, null, []])", "a top-level array must hold 5 values"},
        {"[1", nullptr},
        {R"({"duration": 1, "events": []} x)", nullptr},
    };
    for (const auto& c : cases) {
        const auto read = walkthrough::parse(c.text);
        // Without a stored error the std::get below would throw, so a failure here ends the whole
        // test and the remaining rows do not run.
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        if (c.reason) EXPECT_EQ(std::get<std::string>(read), c.reason) << c.text;
        else EXPECT_FALSE(std::get<std::string>(read).empty()) << c.text;
    }
}

TEST(TimelineReader, FileErrorsCarryThePathBeforeTheReason) {
    test_support::TempFolder dir;
    test_support::write_text(dir / "t.json", R"({"duration": 1, "events": [], "extra": 0})");
    const auto read = Timeline::read(dir / "t.json");
    EXPECT_EQ(error_of(read), (dir / "t.json").string() + R"(: unknown key "extra")");
    // A missing file: its path, then the system's text.
    EXPECT_EQ(error_of(Timeline::read(dir / "none.json")), (dir / "none.json").string() + ": No such file or directory");
    // Validation runs as part of the read.
    test_support::write_text(dir / "v.json", R"({"duration": 0, "events": []})");
    // Zero is a well-formed number, so it is the rule that refuses it, not the reader. This
    // message carries no path, unlike the two above.
    EXPECT_EQ(error_of(Timeline::read(dir / "v.json")), "duration must be positive seconds");
}

// Since read() also validates, this fails when a change to the rules or to the parameter ranges no
// longer fits the sample file.
TEST(TimelineReader, TheSampleTimelineReadsAndValidates) {
    const auto read = Timeline::read(std::filesystem::path(QUORVA_SOURCE_DIR) / "verification/walkthrough/sample-timeline.json");
    ASSERT_TRUE(std::holds_alternative<Timeline>(read)) << error_of(read);
    EXPECT_EQ(std::get<Timeline>(read).duration, 18);
}

// Every other field keeps its default, and those defaults pass validation, so a reported error
// comes from what the caller put in.
Timeline with_events(std::vector<Cue> events, double duration = 10) {
    Timeline t;
    t.duration = duration;
    t.events = std::move(events);
    return t;
}

Cue param(double time, uint32_t id, double value, std::optional<double> end = {}, std::optional<double> end_value = {}) {
    return {time, {Action::Param{id, value, end, end_value}}};
}

// Parameter values are compared in double: 3.0000001 is refused against a maximum of 3, although
// it would round to exactly 3 as a float, where neighbouring values are about 0.00000024 apart.
// The bounds themselves are allowed. Parameter messages name the parameter and carry no event
// number.
TEST(TimelineValidation, FirstBrokenRuleIsReported) {
    const double inf = std::numeric_limits<double>::infinity();
    // Pointer coordinates are float. An infinite x is refused even when a target is given, but an
    // infinite end_x passes if the cue has no end.
    const float finf = std::numeric_limits<float>::infinity();
    // Used by the ordering rows: a cue at 0.5 after this one is refused, while this one twice is
    // fine. Times may repeat but not go back, and both 0 and the duration itself are allowed.
    const Cue press{1, {Action::Press{}}};
    // Event numbers in the messages count from 0, so a fault in the second cue reads "Event 1".
    struct Case {
        const char* what;
        Timeline timeline;
        const char* error;  // null: valid
    };
    // A timeline whose name is left alone passes, while one set to "" is refused, so the two must
    // not be treated alike.
    auto named = [](const char* name) {
        Timeline t = with_events({});
        t.initial_name = name;
        return t;
    };
    // Initial values are checked before the events: the row with id 9999 also has an event at -1,
    // and the message expected is the one about the parameter.
    auto initial = [](uint32_t id, double value, std::vector<Cue> events = {}) {
        Timeline t = with_events(std::move(events));
        t.initial_params[id] = value;
        return t;
    };
    // Spaces around a name are allowed, but a name of spaces alone is refused like an empty one.
    // The C1 row holds U+0085 as its UTF-8 bytes C2 85. Its literal is split before "b" because b
    // is a hex digit and would be taken into the escape.
    const char* NAME_RULE = "initial_name must be a nonempty preset file name without paths or control characters";
    // A ramp needs both end and end_value, with time < end <= duration: starting at 1 in a
    // timeline of 10, an end of 10 passes, while 1 and 10.5 fail. In a choose cue a given count
    // replaces the parameter's own range. Parameter 11 has options 0 to 3, so index 4 is refused,
    // yet index 9 passes with a count of 10. A count of 1 is refused even for index 0.
    const Case cases[] = {
        {"zero duration", with_events({}, 0), "duration must be positive seconds"},
        {"infinite duration", with_events({}, inf), "duration must be positive seconds"},
        {"first event at 0", with_events({{0, {Action::Press{}}}}), nullptr},
        {"event before its predecessor", with_events({press, {0.5, {Action::Press{}}}}),
         "Event 1: time must be ordered between 0 and duration"},
        {"event before 0", with_events({{-0.1, {Action::Press{}}}}), "Event 0: time must be ordered between 0 and duration"},
        {"equal times", with_events({press, press}), nullptr},
        {"event at the duration", with_events({{10, {Action::Press{}}}}), nullptr},
        {"event after the duration", with_events({{10.5, {Action::Press{}}}}), "Event 0: time must be ordered between 0 and duration"},
        {"NaN time", with_events({{std::nan(""), {Action::Press{}}}}), "Event 0: time must be ordered between 0 and duration"},
        {"ramp ending at the duration", with_events({param(1, 2, 0, 10.0, 5.0)}), nullptr},
        {"ramp ending at its own time", with_events({param(1, 2, 0, 1.0, 5.0)}), "Event 0: ramp requires end > time and end_value"},
        {"ramp past the duration", with_events({param(1, 2, 0, 10.5, 5.0)}), "Event 0: ramp requires end > time and end_value"},
        {"ramp without end value", with_events({param(1, 2, 0, 2.0)}), "Event 0: ramp requires end > time and end_value"},
        {"end value without end", with_events({param(1, 2, 0, std::nullopt, 5.0)}), "Event 0: ramp requires end > time and end_value"},
        {"ramp end value out of range", with_events({param(1, 2, 0, 2.0, 11.0)}),
         "Parameter 2 (Gate Level) value 11 must be between 0 and 10"},
        {"name with spaces around", named(" a "), nullptr},
        {"name of spaces", named("   "), NAME_RULE},
        {"empty name", named(""), NAME_RULE},
        {"dot", named("."), NAME_RULE},
        {"dot dot", named(".."), NAME_RULE},
        {"slash", named("a/b"), NAME_RULE},
        {"backslash", named("a\\b"), NAME_RULE},
        {"tab", named("a\tb"), NAME_RULE},
        {"C1 control", named("a\xC2\x85" "b"), NAME_RULE},
        {"delete", named("a\x7F"), NAME_RULE},
        {"unknown id", with_events({param(0, 4294967295u, 0)}), "Unknown parameter id 4294967295"},
        {"just above an integral maximum", with_events({param(0, 11, 3.0000001)}),
         "Parameter 11 (Oversampling) value 3.0000001 must be between 0 and 3"},
        {"below the minimum", with_events({param(0, 1, -35.5)}), "Parameter 1 (Output) value -35.5 must be between -35 and 35"},
        {"at both bounds", with_events({param(0, 1, -35), param(0, 1, 35)}), nullptr},
        {"NaN value", with_events({param(0, 2, std::nan(""))}), "Parameter 2 (Gate Level) value NaN must be between 0 and 10"},
        {"unknown initial id before a bad event", initial(9999, 0, {{-1, {Action::Press{}}}}), "Unknown parameter id 9999"},
        {"initial value out of range", initial(2, 10.5), "Parameter 2 (Gate Level) value 10.5 must be between 0 and 10"},
        {"pointer without place", with_events({{1, {Action::Pointer{1.0f, {}, {}, {}, {}, {}}}}}),
         "Event 0: pointer needs target or x and y"},
        {"pointer at infinity", with_events({{1, {Action::Pointer{finf, 1.0f, {}, {}, {}, {}}}}}),
         "Event 0: pointer coordinates must be finite"},
        {"target with infinite x", with_events({{1, {Action::Pointer{finf, {}, "a", {}, {}, {}}}}}),
         "Event 0: pointer coordinates must be finite"},
        {"drag without end_y", with_events({{1, {Action::Pointer{1.0f, 1.0f, {}, 2.0, 3.0f, {}}}}}),
         "Event 0: pointer ramp requires end, end_x and end_y"},
        {"drag ending at its time", with_events({{1, {Action::Pointer{1.0f, 1.0f, {}, 1.0, 3.0f, 3.0f}}}}),
         "Event 0: pointer ramp requires end, end_x and end_y"},
        {"drag end point without end", with_events({{1, {Action::Pointer{1.0f, 1.0f, {}, {}, finf, {}}}}}), nullptr},
        {"tab words", with_events({{1, {Action::Tab{"amplifier"}}}, {1, {Action::Tab{"cabinet"}}}}), nullptr},
        {"unknown tab", with_events({{1, {Action::Tab{"Amp"}}}}), "Event 0: unknown tab Amp"},
        {"window 5", with_events({{1, {Action::Window{5}}}}), nullptr},
        {"window 6", with_events({{1, {Action::Window{6}}}}), "Event 0: first_slot must be 0..5"},
        {"menu of no parameter", with_events({{1, {Action::Menu{77}}}}), "Event 0: unknown selector parameter 77"},
        {"choose of no parameter", with_events({{1, {Action::Choose{77, 0, {}}}}}), "Event 0: unknown selector parameter 77"},
        {"choose with count 1", with_events({{1, {Action::Choose{11, 0, 1}}}}), "Event 0: choice index 0 outside 1 options"},
        {"choose past the range", with_events({{1, {Action::Choose{11, 4, {}}}}}), "Event 0: choice index 4 outside 4 options"},
        {"choose last of the range", with_events({{1, {Action::Choose{11, 3, {}}}}}), nullptr},
        {"choose within a given count", with_events({{1, {Action::Choose{11, 9, 10}}}}), nullptr},
    };
    for (const auto& c : cases) {
        // The timelines are built in memory, so NaN and infinity, which JSON numbers cannot
        // express, reach the rules too.
        const auto error = c.timeline.validate();
        // A bad timeline that passes shows up as "(valid)". In the other branch *error is
        // evaluated only when the expectation fails, which is when there is an error to print.
        if (c.error) EXPECT_EQ(error.value_or("(valid)"), c.error) << c.what;
        else EXPECT_FALSE(error) << c.what << ": " << *error;
    }
}

TEST(TimelineValidation, OptionCountFollowsTheRangeOrTheGivenCount) {
    const auto infos = walkthrough::fresh_param_infos();
    EXPECT_EQ(walkthrough::option_count(infos, {11, 0, {}}), 4u);     // Oversampling 0..3
    EXPECT_EQ(walkthrough::option_count(infos, {11, 0, 7}), 7u);
    // The minimum does not enter the count: every whole step from -35 to 35 would make 71.
    EXPECT_EQ(walkthrough::option_count(infos, {1, 0, {}}), 36u);     // Output -35..35 gives 35 + 1
}

// Here validate() takes the timeline's duration and returns the segment's end in seconds, or an
// error text. With no end given, the end is that duration.
TEST(SegmentOptions, RangesAndTheFrameBoundary) {
    struct Case {
        Options options;
        std::variant<double, std::string> expected;
    };
    // Equal start and end are refused, so a segment is never empty. A NaN end compares false with
    // everything, so the check has to ask for the valid order; looking for a broken one would let
    // NaN through.
    const std::string SEGMENT = "Segment requires 0 <= start < end <= duration";
    // The limits 0.5, 8 and 120 are themselves allowed.
    const std::string SCALE = "scale must be 0.5..8 and fps 1..120";
    // A start of 0.01 is 0.6 of a frame at 60 fps and is refused; at 100 fps it is frame 1 and
    // passes, as 0.5 does at 60 fps, being frame 30. With audio_only the start need not meet a
    // frame.
    const std::string BOUNDARY =
        "Visual segment start must lie on a frame boundary (multiples of 1/60 seconds); use --audio-only for "
        "arbitrary sample positions";
    // Designated initializers must follow the declaration order of Options, so reordering its
    // members breaks this table.
    const Case cases[] = {
        {{}, 10.0},
        {{.end = 4.0, .start = 0.5}, 4.0},
        {{.end = {}, .start = 0.01}, BOUNDARY},
        {{.end = {}, .start = 0.01, .audio_only = true}, 10.0},
        {{.end = {}, .start = 0.01, .fps = 100}, 10.0},
        {{.end = {}, .start = -0.5}, SEGMENT},
        {{.end = 10.5}, SEGMENT},
        {{.end = 2.0, .start = 2.0}, SEGMENT},
        {{.end = std::nan("")}, SEGMENT},
        {{.end = {}, .scale = 0.5f}, 10.0},
        {{.end = {}, .scale = 8.0f}, 10.0},
        {{.end = {}, .scale = 0.49f}, SCALE},
        {{.end = {}, .scale = 8.01f}, SCALE},
        {{.end = {}, .scale = std::nanf("")}, SCALE},
        {{.end = {}, .fps = 0}, SCALE},
        {{.end = {}, .fps = 120}, 10.0},
        {{.end = {}, .fps = 121}, SCALE},
    };
    for (const auto& c : cases) {
        const auto got = c.options.validate(10.0);
        // The rows have no names, and those that differ only in end, such as 10.5 and NaN, print
        // the same text here.
        EXPECT_EQ(got, c.expected) << c.options.start << " " << c.options.scale << " " << c.options.fps;
    }
}

}  // namespace
