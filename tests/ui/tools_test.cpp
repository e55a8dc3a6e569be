// Applying presets straight to a tree for the offline tools, and the hand-driven clock.
#include "support/editor_harness.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "ui/tools.hpp"

namespace {

using test_support::EditorHarness;

TEST(Tools, OnlyListedKeysReachTheReader) {
    EditorHarness h;
    // A file beside the preset folder that a path-following key would name.
    std::ofstream(h.home.path() / "outside.qapreset") << "not a preset";
    h.set_plain(100, 7.5);
    for (const std::string key : {"user:../outside.qapreset", "user:../../etc/passwd", "factory:no such", ""}) {
        EXPECT_EQ(ui::load_preset_offline(h.ui(), key, *h.tree), "Unknown preset " + key);
        EXPECT_EQ(h.tree->get_plain(100), 7.5) << key;
        EXPECT_FALSE(h.ui().preset_state.selected && h.ui().preset_state.selected->key == key);
    }
}

TEST(Tools, AListedPresetIsAppliedAndShownUnmodified) {
    EditorHarness h;
    const std::vector<presets::Entry> entries = h.ui().preset_state.entries;
    ASSERT_GE(entries.size(), 2u);
    const presets::Entry& target = entries[1];
    EXPECT_EQ(ui::load_preset_offline(h.ui(), target.key, *h.tree), std::nullopt);
    ASSERT_TRUE(h.ui().preset_state.selected);
    EXPECT_EQ(h.ui().preset_state.selected->key, target.key);
    EXPECT_FALSE(h.ui().preset_modified());
    EXPECT_TRUE(h.bridge->log.empty());  // no host edits
}

TEST(Tools, TheClockMovesOnlyByHand) {
    EditorHarness h;
    const ui::Instant start = *h.ui().services.clock.frozen;
    h.ui().advance(std::chrono::nanoseconds(1'000'000'000 / 60));
    h.ui().advance(std::chrono::nanoseconds(1'000'000'000 / 60));
    EXPECT_EQ(*h.ui().services.clock.frozen - start, std::chrono::nanoseconds(2 * (1'000'000'000 / 60)));
    // Without a move, seeking leaves the clock alone.
    h.ui().seek_transition(0.5f);
    EXPECT_EQ(*h.ui().services.clock.frozen - start, std::chrono::nanoseconds(2 * (1'000'000'000 / 60)));
}

}  // namespace
