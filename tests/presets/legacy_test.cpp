// Version 1.3 presets: the name table, the PARAM scan, the spread conversion and the
// search for files still to convert. Fixtures are written here from 1.3's layout.
#include "presets/legacy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

#include "params.hpp"
#include "support/temp_folder.hpp"
#include "support/unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using presets::legacy::Pair;
using presets::legacy::Reason;

std::string param(std::string_view id, std::string_view value) {
    return "  <PARAM id=\"" + std::string(id) + "\" value=\"" + std::string(value) + "\"/>\n";
}

std::string preset_text(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APVTSQuorvaAmpPro>\n";
    for (const auto& [id, value] : params) text += param(id, value);
    return text + "</APVTSQuorvaAmpPro>\n";
}

double value_of(const std::vector<Pair>& pairs, uint32_t id) {
    for (const auto& [i, v] : pairs)
        if (i == id) return v;
    ADD_FAILURE() << "no value for " << id;
    return 0;
}

TEST(LegacyNames, MapToParameterIds) {
    struct Case { const char* name; std::optional<uint32_t> id; };
    const Case cases[] = {
        {"id_outputLevel", 1},
        {"id_preAmp_drive", 100},
        {"id_preAmp_drive_l", 100},
        {"id_preAmp_drive_m", 100},
        {"id_preAmp_drive_s", 150},
        {"id_cab_size_s", 250},  // names no parameter; dropped by the conversion
        {"id_cab_mic_r", 303},
        {"id_cab_tilt_r", 306},
        {"id_cab_mic_l", 203},
        // A right-side letter only moves cabinet path parameters to the right cabinet.
        {"id_preAmp_drive_r", 100},
        {"id_toneStack_presence_r", 111},
        {"id_cab_brightness_r", 6},
        {"id_cab_brightness_s", 56},
        {"id_cab_suspension_s", 60},
        {"id_inputLevel_r", 0},  // unsided bases ignore the letter
        {"id_preAmp_stages_s", 103},
        {"id_cab_toggle_x", std::nullopt},
        {"id_preAmp_drive_rr", std::nullopt},
        {"id_preAmp_drive_", std::nullopt},
        {"id_preamp_drive", std::nullopt},
        {"id_pedalSlot_7_selection", 1700},
        {"id_pedalSlot_+2_selection", 1200},
        {"id_pedalSlot__selection", std::nullopt},
        {"id_pedal_GreenOD_2_drive", 1210},
        {"id_pedal__Chorus_0_depth", 1051},
        {"id_pedalChorus_0_rate", 1050},
        {"id_pedal___Boost_3_toggle", 1364},
        {"id_pedal_Comp_1_threshold", 1140},
        {"id_pedal_OrangeDist_0_output", 1023},
        {"id_pedal_RodentFuzz_4_mix", 1432},
        {"id_pedal_Comp_-1_mix", std::nullopt},
        {"id_pedal_Comp_+_mix", std::nullopt},
        {"id_pedal_Comp_1_Mix", std::nullopt},
        {"id_pedal_Comp_1_mix_", std::nullopt},
        {"id_pedal_Flanger_1_mix", std::nullopt},
        {"id_pedal_Comp_99999999999_mix", std::nullopt},  // beyond u32
        {"id_pedal_Comp_42949672_mix", std::nullopt},      // id beyond u32
    };
    for (const auto& c : cases) EXPECT_EQ(presets::legacy::map_id(c.name), c.id) << c.name;
}

TEST(LegacyValues, ScanParamElementsInDocumentOrder) {
    const std::string text =
        "<APVTSQuorvaAmpPro><PARAM value=\"4\" id=\"id_preAmp_drive\"/>"  // either attribute order
        "<PARAM id=\"id_preAmp_drive\" value=\"7\"/>"                      // repeated: both kept
        "<PARAM id=\"id_outputLevel\" value=\"abc\"/>"                     // not a number
        "<PARAM id=\"id_gateLevel\" value=\"+2.5e0\"/>"
        "<PARAM id=\"nonsense\" value=\"1\"/>"
        "<PARAM id=\"id_gateTime\"/>"                                      // no value
        "<PARAM  id=\"id_cab_balance\" value=\"3\"/>"                      // two spaces: still split
        "<PARAMX id=\"id_cab_spread\" value=\"3\"/>"                       // not a PARAM element
        "<PARAM id=\"id_cab_mic_r\" value=\"&#51;\"/>"                     // entities are not decoded
        "</APVTSQuorvaAmpPro>";
    const std::vector<Pair> expected = {{100, 4}, {100, 7}, {2, 2.5}, {8, 3}};
    EXPECT_EQ(presets::legacy::values(text), expected);
}

TEST(LegacyValues, HostileTextsGiveNoCrashAndFewValues) {
    const std::string huge(1 << 20, '9');
    const struct { std::string text; size_t count; } cases[] = {
        {"", 0},
        {"<PARAM ", 0},
        {"<PARAM id=\"id_outputLevel", 0},
        {"<PARAM id=\"id_outputLevel\" value=\"1", 0},
        {"<PARAM id=\"id_outputLevel\" value=\"" + huge + "\"/>", 0},  // beyond double: no value
        {"<PARAM id=\"" + huge + "\" value=\"1\"/>", 0},
        {std::string("<PARAM id=\"id_outputLevel\"\0 value=\"1\"/>", 38), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(presets::legacy::values(c.text).size(), c.count) << c.text.substr(0, 60);
}

TEST(LegacyConvert, NeedsTheRootTag) {
    EXPECT_FALSE(presets::legacy::convert("<PARAM id=\"id_outputLevel\" value=\"1\"/>"));
    EXPECT_FALSE(presets::legacy::convert("<APVTSOtherProduct><PARAM id=\"id_outputLevel\" value=\"1\"/>"));
    EXPECT_TRUE(presets::legacy::convert("junk <APVTSQuorvaAmpPro"));  // unclosed is fine
}

TEST(LegacyConvert, ListsEveryStoredParameterInTreeOrder) {
    const auto out = presets::legacy::convert(preset_text({}));
    ASSERT_TRUE(out);
    std::vector<uint32_t> expected;
    for (const auto& info : params::ProParams::param_infos_static())
        if (info.id != 0 && info.id != 4 && info.id != 11) expected.push_back(info.id);
    ASSERT_EQ(out->size(), expected.size());
    EXPECT_EQ(out->size(), 301u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*out)[i].first, expected[i]);
}

TEST(LegacyConvert, TrimsTheToneStackEvenFromDefaults) {
    const auto out = presets::legacy::convert(preset_text({{"id_toneStack_high", "2"}}));
    ASSERT_TRUE(out);
    EXPECT_NEAR(value_of(*out, 108), 4.01, 1e-12);
    EXPECT_NEAR(value_of(*out, 109), 4.78, 1e-12);
    EXPECT_EQ(value_of(*out, 110), 0.0);  // 2 - 3.01 clamped to the range
    EXPECT_NEAR(value_of(*out, 111), 5.49, 1e-12);
}

TEST(LegacyConvert, SpreadBecomesMidpointAndHalfDifference) {
    struct Case { std::string base, spread; double knob, twin; };
    const Case cases[] = {
        {"4", "0", 4, 0},
        {"4", "1", 5, -0.5},    // low 0, high 10
        {"4", "-1", 5, 0.5},    // low 10, high 0
        {"10", "1", 5, -0.5},
        {"2", "0.5", 2 + (10 - 2 - 2) * (std::sinh(0.5) / 1.1752011936438014) / 2,
         -(2 + 8) * (std::sinh(0.5) / 1.1752011936438014) / 20},
    };
    for (const auto& c : cases) {
        const auto out = presets::legacy::convert(preset_text({{"id_preAmp_drive_m", c.base}, {"id_preAmp_drive_s", c.spread}}));
        ASSERT_TRUE(out);
        EXPECT_NEAR(value_of(*out, 100), c.knob, 1e-12) << c.base << " " << c.spread;
        EXPECT_NEAR(value_of(*out, 150), c.twin, 1e-12) << c.base << " " << c.spread;
    }
    // Without a base value the default (3.5) is spread; a large spread clamps to the range.
    const auto out = presets::legacy::convert(preset_text({{"id_cab_brightness_s", "1"}, {"id_preAmp_grit_s", "9"}}));
    ASSERT_TRUE(out);
    EXPECT_NEAR(value_of(*out, 6), 5.0, 1e-12);    // Resonance default 5.5: low 0, high 10
    EXPECT_NEAR(value_of(*out, 56), -0.5, 1e-12);
    EXPECT_EQ(value_of(*out, 152), -1.0);
}

TEST(LegacyConvert, KeepsFirstOccurrencesAndClamps) {
    const auto out = presets::legacy::convert(preset_text({{"id_preAmp_drive", "3"},
                                                           {"id_preAmp_drive", "9"},
                                                           {"id_outputLevel", "99"},
                                                           {"id_inputLevel", "7"},
                                                           {"id_pedalSlot_1_selection", "2.6"},
                                                           {"id_pedal_GreenOD_2_drive", "1"}}));
    ASSERT_TRUE(out);
    EXPECT_EQ(value_of(*out, 100), 3.0);
    EXPECT_EQ(value_of(*out, 1), 35.0);
    EXPECT_EQ(value_of(*out, 1100), 2.6);  // the tree rounds choices when it is set
    EXPECT_EQ(value_of(*out, 1210), 1.0);
    for (const auto& [id, v] : *out) EXPECT_NE(id, 0u);
}

// UTF-16LE, as some editors save XML: a NUL after every ASCII byte.
std::string utf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

TEST(LegacyRefusal, OnlyWholePresetsWhoseElementsParseAreImported) {
    const std::string whole = preset_text({{"id_outputLevel", "1"}, {"id_preAmp_drive", "7"}});
    const struct { std::string what, text; std::optional<std::string> reason; } cases[] = {
        {"a whole preset", whole, std::nullopt},
        {"unknown ids beside known ones", preset_text({{"id_future", "1"}, {"id_gateLevel", "2"}}), std::nullopt},
        {"no marker", "<other/>", "not a 1.3 preset of this product"},
        {"the root marker alone", "<APVTSQuorvaAmpPro", "cut off before </APVTSQuorvaAmpPro>"},
        {"cut in the middle", whole.substr(0, whole.size() / 2), "cut off before </APVTSQuorvaAmpPro>"},
        {"a closed root without elements", "<APVTSQuorvaAmpPro></APVTSQuorvaAmpPro>", "no parameter values"},
        {"only unknown ids", preset_text({{"id_future", "1"}}), "no parameter values"},
        // One bad value is left out (see LegacyIgnored); the rest converts.
        {"a value that is no number", preset_text({{"id_gateLevel", "2"}, {"id_outputLevel", "abc"}}), std::nullopt},
        {"an element without a value",
         "<APVTSQuorvaAmpPro><PARAM id=\"id_gateLevel\"/><PARAM id=\"id_outputLevel\" value=\"1\"/></APVTSQuorvaAmpPro>",
         std::nullopt},
        {"no value is a number", preset_text({{"id_outputLevel", "loud"}}), "no parameter values"},
        {"UTF-16 text", utf16(whole), "UTF-16 or binary, not UTF-8 text"},
    };
    for (const auto& c : cases) EXPECT_EQ(presets::legacy::refusal(c.text), c.reason) << c.what;
}

// A 1.3 file with one value that is not a number converts the rest, and names what it left.
TEST(LegacyIgnored, OneBadValueIsNamedAndTheRestConverts) {
    const std::string text = preset_text({{"id_gateLevel", "2"}, {"id_outputLevel", "abc"}, {"id_future", "x"},
                                          {"id_preAmp_drive_m", "7"}});
    EXPECT_EQ(presets::legacy::ignored(text),
              std::vector<Reason>{{"the value \"abc\" of id_outputLevel is not a number"}});
    const auto converted = presets::legacy::convert(text);
    ASSERT_TRUE(converted);
    const auto value = [&](uint32_t id) {
        for (const auto& [i, v] : *converted)
            if (i == id) return v;
        return -1.0;
    };
    EXPECT_EQ(value(2), 2.0);                             // Gate Level from the file
    EXPECT_EQ(value(1), params::info(1).default_value);  // Output left at its default
    EXPECT_EQ(value(100), 7.0);                           // Preamp Drive from the file
    EXPECT_EQ(presets::legacy::ignored("<APVTSQuorvaAmpPro><PARAM id=\"id_gateLevel\"/><PARAM value=\"1\"/>"),
              (std::vector<Reason>{{"the PARAM element of id_gateLevel has no value"},
                                   {"a PARAM element without an id"}}));
}

// A damaged 1.3 file must not open at a range's end: a value that is not finite, or too
// large for double, is left out and named as a value that is not a number, and nothing
// that is not finite reaches a converted preset.
TEST(LegacyValues, NonFiniteAndOverflowingValuesAreNoNumbers) {
    const double output_default = params::info(1).default_value;
    struct Case { std::string value; std::optional<double> output; };  // none: ignored
    const Case cases[] = {
        {"inf", std::nullopt}, {"-inf", std::nullopt}, {"+INF", std::nullopt}, {"Infinity", std::nullopt},
        {"nan", std::nullopt}, {"-NaN", std::nullopt}, {"nan(7)", std::nullopt}, {"1e400", std::nullopt},
        {"-1e400", std::nullopt}, {"1e308", 35.0}, {"-1e308", -35.0}, {"1e-400", 0.0}, {"-2.5", -2.5},
    };
    for (const auto& c : cases) {
        const std::string text = preset_text({{"id_gateLevel", "2"}, {"id_outputLevel", c.value}});
        const auto converted = presets::legacy::convert(text);
        ASSERT_TRUE(converted) << c.value;
        EXPECT_EQ(value_of(*converted, 1), c.output.value_or(output_default)) << c.value;
        EXPECT_EQ(presets::legacy::ignored(text),
                  c.output ? std::vector<Reason>{}
                           : std::vector<Reason>{{"the value \"" + c.value + "\" of id_outputLevel is not a number"}})
            << c.value;
        for (const auto& [id, v] : presets::legacy::values(text)) EXPECT_TRUE(std::isfinite(v)) << c.value;
    }
}

// A damaged file says each fault once, with how often it came up; an id or value is shown
// escaped and cut, so that it cannot split the line.
TEST(LegacyIgnored, EachReasonOnceWithItsCount) {
    const std::string open = "<APVTSQuorvaAmpPro><PARAM id=\"id_gateLevel\" value=\"2\"/>";
    const std::string close = "</APVTSQuorvaAmpPro>";
    std::string repeated;
    for (int i = 0; i < 1000; ++i) repeated += "<PARAM ";
    std::string distinct;
    for (int i = 0; i < 150; ++i) distinct += param("id_outputLevel", "x" + std::to_string(i));
    std::vector<Reason> first_hundred;
    for (int i = 0; i < 100; ++i) first_hundred.push_back({"the value \"x" + std::to_string(i) + "\" of id_outputLevel is not a number"});
    first_hundred.push_back({"a PARAM element left out for another reason", 50});
    const struct { std::string what, text; std::vector<Reason> reasons; } cases[] = {
        {"incomplete elements", open + repeated + close, {{"a PARAM element without an id", 1000}}},
        {"a bad value three times among others",
         open + param("id_outputLevel", "loud") + "<PARAM value=\"1\"/>" + param("id_outputLevel", "loud") +
             param("id_outputLevel", "soft") + param("id_outputLevel", "loud") + close,
         {{"the value \"loud\" of id_outputLevel is not a number", 3},
          {"a PARAM element without an id"},
          {"the value \"soft\" of id_outputLevel is not a number"}}},
        {"a line break and a tab in a value", open + param("id_outputLevel", "1\n\t2") + close,
         {{"the value \"1\\n\\t2\" of id_outputLevel is not a number"}}},
        {"a value too long to read", open + param("id_outputLevel", std::string(200, 'z')) + close,
         {{"the value \"" + std::string(80, 'z') + "\u2026\" of id_outputLevel is not a number"}}},
        {"more different reasons than are listed", open + distinct + close, first_hundred},
        // Without ">" an element ends where the next begins: only the last holds the attributes.
        {"elements without an end", "<APVTSQuorvaAmpPro><PARAM <PARAM <PARAM id=\"id_outputLevel\" value=\"no\"",
         {{"a PARAM element without an id", 2}, {"the value \"no\" of id_outputLevel is not a number"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(presets::legacy::ignored(c.text), c.reasons) << c.what;
}

// The values and the report read an element over the same extent, from its "<PARAM " to its
// first ">" or the next "<": a value comes only from its own element, and every element of a
// known parameter that gives none is named.
TEST(LegacyElements, ValuesAndReportReadTheSameElement) {
    const std::vector<Reason> no_gate_time_value = {{"the PARAM element of id_gateTime has no value"}};
    const struct { std::string what, elements; std::vector<Pair> values; std::vector<Reason> reasons; } cases[] = {
        {"a value of the element after it", "<PARAM id=\"id_gateTime\"/><EXTRA value=\"3\"/>", {},
         no_gate_time_value},
        {"an element cut short by the next PARAM",
         "<PARAM id=\"id_gateTime\" <PARAM id=\"id_gateLevel\" value=\"3\"/>", {{2, 3}}, no_gate_time_value},
        {"an element cut short by another element", "<PARAM id=\"id_gateTime\" <EXTRA value=\"3\"/>", {},
         no_gate_time_value},
        {"a value whose quotation mark closes after the element",
         "<PARAM id=\"id_gateTime\" value=\"3/><EXTRA note=\"x\"/>", {}, no_gate_time_value},
        {"an id of the element after it", "<PARAM value=\"3\"/><EXTRA id=\"id_gateTime\"/>", {},
         {{"a PARAM element without an id"}}},
        {"whole elements without their \">\"",
         "<PARAM id=\"id_gateTime\" value=\"3\"<PARAM id=\"id_gateLevel\" value=\"4\"",
         {{3, 3}, {2, 4}}, {}},
    };
    for (const auto& c : cases) {
        const std::string text = "<APVTSQuorvaAmpPro>" + c.elements + "</APVTSQuorvaAmpPro>";
        EXPECT_EQ(presets::legacy::values(text), c.values) << c.what;
        EXPECT_EQ(presets::legacy::ignored(text), c.reasons) << c.what;
    }
}

// Each spread of a file starts from the knob as the spreads before it left it, and the knob's
// first value counts wherever in the file it stands.
TEST(LegacyConvert, RepeatedSpreadsBuildOnEachOther) {
    const double e_half = std::sinh(0.5) / 1.1752011936438014;
    const struct { std::vector<std::pair<std::string, std::string>> params; double knob, twin; } cases[] = {
        {{{"id_preAmp_drive_m", "4"}, {"id_preAmp_drive_s", "1"}, {"id_preAmp_drive_s", "1"}}, 5, -0.5},
        {{{"id_preAmp_drive_s", "1"}, {"id_preAmp_drive", "2"}}, 5, -0.5},  // the knob after its spread
        {{{"id_preAmp_drive", "2"}, {"id_preAmp_drive_s", "0.5"}, {"id_preAmp_drive_s", "0.5"}},
         (2 + 3 * e_half) + e_half * (5 - (2 + 3 * e_half)), -e_half / 2},
    };
    for (const auto& c : cases) {
        const auto out = presets::legacy::convert(preset_text(c.params));
        ASSERT_TRUE(out);
        EXPECT_NEAR(value_of(*out, 100), c.knob, 1e-12) << c.params.size();
        EXPECT_NEAR(value_of(*out, 150), c.twin, 1e-12) << c.params.size();
    }
}

// A spread amount whose sinh overflows, a huge base and a spread repeated (each time moving
// the knob further) still convert to finite values inside every range.
TEST(LegacyConvert, AnyFiniteSpreadGivesFiniteValues) {
    for (const std::string base : {"0", "5", "10", "1e308", "-1e308"}) {
        for (const std::string spread : {"800", "-800", "1e300", "-1e300", "710", "2"}) {
            const auto out = presets::legacy::convert(preset_text(
                {{"id_preAmp_drive_m", base}, {"id_preAmp_drive_s", spread}, {"id_preAmp_drive_s", spread}}));
            ASSERT_TRUE(out);
            for (const auto& [id, v] : *out) {
                const auto& range = params::info(id).range;
                EXPECT_TRUE(std::isfinite(v) && v >= norve_core::range_min(range) && v <= norve_core::range_max(range))
                    << "id " << id << " = " << v << " from " << base << " spread " << spread;
            }
        }
    }
}

class LegacyFolders : public ::testing::Test {
protected:
    test_support::TempFolder tmp;
    fs::path scanned() const { return tmp.path() / "old"; }
    fs::path user() const { return tmp.path() / "user"; }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const auto& p : presets::legacy::pending(scanned(), user()))
            out.push_back(p.target.lexically_relative(user()).string());
        return out;
    }
};

TEST_F(LegacyFolders, SkipsFactoryCopiesConvertedFilesAndForeignTexts) {
    const std::string ok = preset_text({{"id_outputLevel", "1"}});
    write(scanned() / "HB/airy drive.xml", ok);   // a factory preset of 1.3
    write(scanned() / "hb/airy drive.xml", ok);   // not exactly a factory path
    write(scanned() / "HB/Airy Drive.xml", ok);
    write(scanned() / "Clean/Nice.XML", ok);
    write(scanned() / "Clean/Done.xml", ok);
    write(user() / "Clean/Done.norvepreset", "x");
    write(scanned() / "notes.xml", "<other/>");
    write(scanned() / "readme.txt", ok);
    write(scanned() / "a/b/c/d/e/f/g/h/deep.xml", ok);  // no depth limit
    EXPECT_EQ(targets(), (std::vector<std::string>{"Clean/Nice.norvepreset", "HB/Airy Drive.norvepreset",
                                                   "a/b/c/d/e/f/g/h/deep.norvepreset", "hb/airy drive.norvepreset"}));
}

TEST_F(LegacyFolders, ReadsOnlyRegularFilesAndFollowsNoFolderLinks) {
    const std::string ok = preset_text({{"id_outputLevel", "1"}});
    write(scanned() / "real.xml", ok);
    ASSERT_EQ(::mkfifo((scanned() / "pipe.xml").c_str(), 0600), 0);  // would block a plain read
    write(tmp.path() / "elsewhere/outside.xml", ok);
    fs::create_directory_symlink(tmp.path() / "elsewhere", scanned() / "linked");
    fs::create_symlink(scanned() / "real.xml", scanned() / "alias.xml");  // a link to a regular file is read
    EXPECT_EQ(targets(), (std::vector<std::string>{"alias.norvepreset", "real.norvepreset"}));
}

TEST_F(LegacyFolders, EverySkippedFileIsNamedWithItsReason) {
    const std::string whole = preset_text({{"id_outputLevel", "1"}, {"id_preAmp_drive", "7"}});
    write(scanned() / "good.xml", whole);
    write(scanned() / "cut.xml", whole.substr(0, 70));
    write(scanned() / "marker.xml", "<APVTSQuorvaAmpPro");
    write(scanned() / "value.xml", preset_text({{"id_outputLevel", "loud"}}));
    write(scanned() / "wide.xml", utf16(whole));
    write(scanned() / "HB/airy drive.xml", whole);
    write(scanned() / "done.xml", whole);
    write(user() / "done.norvepreset", "x");
    // A converted name beyond the file system's 255 bytes cannot be looked at, let alone
    // converted before.
    const std::string long_name(250, 'n');
    write(scanned() / (long_name + ".xml"), whole);
    write(scanned() / "huge.xml", "");
    fs::resize_file(scanned() / "huge.xml", (16u << 20) + 1);  // sparse: nothing is written
    ASSERT_EQ(::mkfifo((scanned() / "pipe.xml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", scanned() / "zero.xml");

    std::vector<presets::legacy::Skipped> skipped;
    write(scanned() / "one bad.xml", preset_text({{"id_outputLevel", "loud"}, {"id_preAmp_drive", "7"}}));
    const auto found = presets::legacy::pending(scanned(), user(), &skipped);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].target, user() / "good.norvepreset");
    EXPECT_EQ(found[0].ignored, std::vector<presets::legacy::Skipped>{});
    EXPECT_EQ(found[1].target, user() / "one bad.norvepreset");
    EXPECT_EQ(found[1].ignored, (std::vector<presets::legacy::Skipped>{
                                    {scanned() / "one bad.xml", "the value \"loud\" of id_outputLevel is not a number"}}));
    const std::vector<presets::legacy::Skipped> expected = {
        {scanned() / "HB/airy drive.xml", "a 1.3 copy of a factory preset, which this version has built in"},
        {scanned() / "cut.xml", "cut off before </APVTSQuorvaAmpPro>"},
        {scanned() / "done.xml", "converted before: " + (user() / "done.norvepreset").string() + " exists"},
        {scanned() / "huge.xml", "larger than 16 MiB"},
        {scanned() / "marker.xml", "cut off before </APVTSQuorvaAmpPro>"},
        {scanned() / (long_name + ".xml"),
         "cannot be converted to " + (user() / (long_name + ".norvepreset")).string() + ": File name too long", 1,
         true},
        {scanned() / "pipe.xml", "not a regular file"},
        {scanned() / "value.xml", "no parameter values"},
        {scanned() / "wide.xml", "UTF-16 or binary, not UTF-8 text"},
        {scanned() / "zero.xml", "not a regular file"},
    };
    EXPECT_EQ(skipped, expected);
}

// A folder below the scanned one that cannot be listed is named with the system's reason;
// the files beside it still convert. Root lists every folder, so as root the scan runs as
// "nobody".
TEST_F(LegacyFolders, AFolderThatCannotBeListedIsNamed) {
    const std::string ok = preset_text({{"id_outputLevel", "1"}});
    write(scanned() / "good.xml", ok);
    write(scanned() / "Locked/inside.xml", ok);
    ::chmod(tmp.path().c_str(), 0755);
    fs::permissions(scanned(), fs::perms::all);
    fs::create_directories(user());
    fs::permissions(user(), fs::perms::all);
    fs::permissions(scanned() / "good.xml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(scanned() / "Locked", fs::perms::none);
    const auto found = test_support::unprivileged([&] {
        std::vector<presets::legacy::Skipped> skipped;
        std::string text;
        for (const auto& p : presets::legacy::pending(scanned(), user(), &skipped)) text += "pending " + p.target.string() + "\n";
        for (const auto& s : skipped)
            text += "skipped " + s.file.string() + ": " + s.reason + (s.unread ? " (unread)" : "") + "\n";
        return text;
    });
    fs::permissions(scanned() / "Locked", fs::perms::owner_all);
    ASSERT_TRUE(found) << "could not run as nobody";
    EXPECT_EQ(*found, "pending " + (user() / "good.norvepreset").string() + "\n" + "skipped " +
                          (scanned() / "Locked").string() + ": cannot be read: Permission denied (unread)\n");
}

TEST_F(LegacyFolders, MissingFolderGivesNothing) {
    EXPECT_TRUE(presets::legacy::pending(tmp.path() / "absent", user()).empty());
}

}  // namespace
