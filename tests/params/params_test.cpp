// The parameter tree: structure, ids, defaults, store rules, text forms and persisted fields.
#include "params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The offsets follow the list's sections: 16 entries, then 26 from id 100, then 14 from id 200, so
// id 1000 stands at 16 + 26 + 14 = 56. The remaining 304 - 56 = 248 entries are eight times the 31
// of PedalParams. Adding or moving a parameter shifts every later offset here.
TEST(ParamTree, HasAllParametersInHostOrder) {
    params::ProParams tree;
    EXPECT_EQ(tree.count(), 304u);
    const auto infos = tree.param_infos();
    ASSERT_EQ(infos.size(), 304u);
    const uint32_t first[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 56, 57, 10, 60, 11, 12, 100};
    for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(infos[i].id, first[i]) << i;
    EXPECT_EQ(infos[16 + 26].id, 200u);
    EXPECT_EQ(infos[16 + 26 + 7 + 6].id, 306u);
    EXPECT_EQ(infos[16 + 26 + 14].id, 1000u);
    EXPECT_EQ(infos.back().id, 1764u);
    EXPECT_TRUE(tree.meter_ids().empty());
}

TEST(ParamTree, DescriptionsShareTheCommonFields) {
    params::ProParams tree;
    for (const auto& info : tree.param_infos()) {
        EXPECT_EQ(info.short_name, info.name);
        EXPECT_TRUE(info.group.empty());
        EXPECT_EQ(info.flags, 0x11u);
        EXPECT_TRUE(info.midi.is_none());
        // Comparing the two conditions checks both directions: ids 0 and 1 must be in decibels,
        // and no other id may be.
        EXPECT_EQ(info.unit == norve_core::Unit::Decibel, info.id == 0 || info.id == 1) << info.id;
    }
}

TEST(ParamTree, StaticListEqualsLiveList) {
    params::ProParams tree;
    EXPECT_EQ(params::ProParams::param_infos_static(), tree.param_infos());
    EXPECT_EQ(params::PedalParams::param_infos_static().size(), 31u);
    EXPECT_EQ(params::AmpParams::param_infos_static().size(), 26u);
}

// These ids fall in gaps of the numbering. Reads answer with an empty optional, but the two
// returning setters answer 0.0, which a caller cannot tell from a real value of zero.
TEST(ParamTree, NonParameterIdsFindNothing) {
    params::ProParams tree;
    for (uint32_t id : {13u, 58u, 59u, 153u, 162u, 163u, 164u, 207u, 999u, 1001u, 1800u}) {
        EXPECT_FALSE(tree.get_plain(id).has_value()) << id;
        EXPECT_FALSE(tree.format_value(id, 1).has_value()) << id;
        EXPECT_EQ(tree.set_normalized_returning_plain(id, 0.3), 0.0) << id;
        EXPECT_EQ(tree.set_normalized_returning_normalized(id, 0.3), 0.0) << id;
    }
    const auto before = tree.collect_values();
    tree.set_plain(13, 1);
    tree.set_plain(999, 1);
    EXPECT_EQ(tree.collect_values().values, before.values);
}

TEST(ParamTree, DefaultsReadBack) {
    params::ProParams tree;
    struct Case { uint32_t id; double value; };
    constexpr Case cases[] = {{103, 2}, {112, 1.5}, {6, 5.5}, {200, 2}, {4, 1}, {202, 1}, {11, 0},
                              {1010, 7}, {1021, 3}, {1052, 8}, {1064, 1}, {1700, 0}, {1764, 1}};
    for (const auto& c : cases) EXPECT_EQ(tree.get_plain(c.id), c.value) << c.id;
    // Id 103 runs from 1 to 5.1, so its default of 2 normalises to (2 - 1) / 4.1 = 0.2439.
    EXPECT_DOUBLE_EQ(*tree.get_normalized(103), 0.24390243902439027);
    EXPECT_EQ(*tree.get_normalized(0), 0.5);
}

// set_plain and set_normalized follow each kind's store rule.
TEST(ParamTree, StoreRules) {
    struct Case { uint32_t id; bool normalized; double in; double expect; };
    // The two setters break ties differently. A switch given plain 0.5 stores 0, but normalised
    // 0.5 stores 1. Stepped values round halves away from zero and then clamp, so 2.5 gives 3 and
    // 1e300 gives the top step. A plain NaN or infinity on id 0 ends at 0 instead of a range end,
    // while a normalised NaN ends at the minimum, -35.
    const Case cases[] = {
        {0, false, 100, 35}, {0, false, NaN, 0}, {0, false, Inf, 0}, {0, false, -Inf, 0},
        {4, false, 0.5, 0}, {4, false, 0.51, 1}, {4, false, NaN, 0},
        {11, false, 2.5, 3}, {11, false, 1.49, 1}, {11, false, -7, 0}, {11, false, 1e300, 3}, {11, false, NaN, 0},
        {4, true, 0.5, 1}, {11, true, 0.5, 2}, {0, true, 2, 35}, {0, true, NaN, -35},
        {1300, false, 2.5, 3}, {1300, false, -1, 0}, {1300, false, 9, 6},
        {1310, false, NaN, 7}, {1310, false, Inf, 7}, {1310, false, 12, 10},
        {1314, false, 0.5, 0}, {1314, false, 0.51, 1},
    };
    // A fresh tree for each case keeps one store from hiding behind the result of the one before.
    for (const auto& c : cases) {
        params::ProParams tree;
        if (c.normalized) tree.set_normalized(c.id, c.in);
        else tree.set_plain(c.id, c.in);
        EXPECT_EQ(tree.get_plain(c.id), c.expect) << c.id << " <- " << c.in << (c.normalized ? " (normalised)" : "");
    }
    params::ProParams tree;
    tree.set_normalized(11, 0.5);
    // Reading back gives the position of the stored step, not the input: 0.5 of the range 0 to 3
    // is 1.5, stored as 2, and 2 / 3 is 0.6667.
    EXPECT_EQ(*tree.get_normalized(11), 0.6666666666666666);
}

TEST(ParamTree, TextForms) {
    params::ProParams tree;
    struct Case { uint32_t id; double value; const char* text; };
    // Formatting works on the value passed in and does not clamp it: id 11 shows -2.5 as -3,
    // though storing a negative value there gives 0. Whole steps round halves away from zero,
    // while the exact tie 0.125 prints as 0.12.
    constexpr Case cases[] = {
        {1, -3, "-3.0 dB"}, {0, -35, "-35.0 dB"}, {0, 0, "0.0 dB"}, {6, 5.5, "5.50"}, {56, -1, "-1.00"},
        {12, 1, "On"}, {12, 0.5, "Off"}, {200, 1.6, "2"}, {11, 2.4, "2"}, {11, 2.5, "3"}, {11, -2.5, "-3"},
        {1010, 7, "7.00"}, {1000, 4, "4"}, {1014, 1, "On"}, {0, 0.05, "0.1 dB"}, {6, 0.125, "0.12"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree.format_value(c.id, c.value), std::string(c.text)) << c.id;
    EXPECT_FALSE(tree.format_value(13, 1).has_value());
    // Text is not parsed for any of these kinds, not even the decibel form that id 0 itself
    // prints.
    for (uint32_t id : {0u, 4u, 11u, 1310u}) EXPECT_FALSE(tree.parse_value(id, "3 dB").has_value());
}

// Every kind's text form of a value read back through the same value gives the same text.
TEST(ParamTree, NormalisedRoundTripForEveryParameter) {
    params::ProParams tree;
    for (const auto& info : tree.param_infos()) {
        for (double n : {0.0, 0.25, 0.5, 1.0}) {
            const double plain = tree.set_normalized_returning_plain(info.id, n);
            EXPECT_EQ(tree.get_plain(info.id), plain);
            // The expectation starts from the stored plain value, not from n, because stepped
            // kinds snap: on id 11, 0.25 becomes 0.75, is stored as 1 and reads back as 1/3.
            EXPECT_NEAR(*tree.get_normalized(info.id), norve_core::normalize(info.range, plain), 1e-15);
        }
    }
}

TEST(ParamTree, CollectAndRestoreReproduceEveryValue) {
    params::ProParams source;
    const auto infos = source.param_infos();
    // Cycling through 0, 1/6 and so on up to 1 gives neighbouring parameters different inputs,
    // both range ends included, so a restore that mixes up ids is likely to show.
    for (size_t i = 0; i < infos.size(); ++i) source.set_normalized(infos[i].id, double(i % 7) / 6.0);
    const auto collected = source.collect_values();
    ASSERT_EQ(collected.ids.size(), 304u);
    std::vector<std::pair<uint32_t, double>> pairs;
    // The ids and values are parallel arrays, paired by index into the form restore_values takes.
    for (size_t i = 0; i < collected.ids.size(); ++i) pairs.emplace_back(collected.ids[i], collected.values[i]);
    params::ProParams target;
    target.restore_values(pairs);
    EXPECT_EQ(target.collect_values().values, collected.values);
}

TEST(ParamTree, SwitchingAPedalModelKeepsTheOtherModelsKnobs) {
    params::ProParams tree;
    tree.set_plain(1300, 2);
    tree.set_plain(1320, 8.25);
    tree.set_plain(1324, 0);
    // Model 5 is selected in between without touching 1320 or 1324, so both must come back
    // unchanged once model 2 returns.
    tree.set_plain(1300, 5);
    tree.set_plain(1300, 2);
    EXPECT_EQ(tree.get_plain(1320), 8.25);
    EXPECT_EQ(tree.get_plain(1324), 0.0);
}

TEST(ParamInfo, LookupByIdIsBuiltOnceAcrossThreads) {
    // Each thread writes only its own slot, and both joins come before the reads, so the test adds
    // no race of its own. Equal addresses show that both threads were given the same object, not
    // two equal copies.
    const norve_core::ParamInfo* seen[2] = {};
    std::thread a([&] { seen[0] = &params::info(103); });
    std::thread b([&] { seen[1] = &params::info(103); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->name, "Stage");
    EXPECT_EQ(norve_core::range_min(seen[0]->range), 1.0);
    EXPECT_EQ(norve_core::range_max(seen[0]->range), 5.1);
    EXPECT_EQ(seen[0]->default_value, 2.0);
}

// Unlike the tree's methods, which return empty for id 13, this lookup ends the process.
// GoogleTest runs suites whose names end in DeathTest first, before other tests have started
// threads.
TEST(ParamInfoDeathTest, UnknownIdStops) {
    EXPECT_DEATH(params::info(13), "UI parameter must exist");
}

}  // namespace
