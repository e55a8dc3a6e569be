// Presets in the editor: the selection following the host text, the preset bar's actions
// and their footer texts, applying a preset as gestures, and the edited mark.
#include "support/editor_harness.hpp"
#include "ui/utility.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "dialogs/spawn.hpp"

namespace {

using test_support::EditorHarness;
namespace m = ui::message;
namespace pa = ui::preset_action;

void preset(EditorHarness& h, ui::PresetAction a) { h.send(m::Preset{std::move(a)}); }

TEST(PresetState, SaveOnInitOrAFactoryPresetWritesNothing) {
    EditorHarness h;
    h.tick();
    preset(h, pa::Save{});
    EXPECT_EQ(h.ui().status_text, "Use the new preset button to save a copy of a factory preset.");
    h.tree->preset.set(h.ui().preset_state.entries[1].key);
    h.tick();
    h.ui().status_text.reset();
    preset(h, pa::Save{});
    EXPECT_EQ(h.ui().status_text, "Use the new preset button to save a copy of a factory preset.");
    EXPECT_FALSE(std::filesystem::exists(h.home.path() / "presets") &&
                 !std::filesystem::is_empty(h.home.path() / "presets"));
}

// The Folder button on a machine where the user preset folder does not exist yet: the
// folder is made and opened; an opener that cannot start is told as it is, naming the
// program; a folder that cannot be made is named with the reason.
TEST(PresetState, FolderMakesTheMissingFolderAndNamesItInAnError) {
    EditorHarness h;
    h.tick();
    const std::filesystem::path folder = h.home.path() / "presets";
    ASSERT_FALSE(std::filesystem::exists(folder));
    preset(h, pa::Folder{});
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(h.services->opened, std::vector<std::string>{"reveal " + folder.string()});
    EXPECT_EQ(h.ui().status_text, std::nullopt);

    const std::string not_started = dialogs::not_started("xdg-open", ENOENT);
    h.ui().services.reveal = [&](const std::filesystem::path&) { return std::optional<std::string>(not_started); };
    preset(h, pa::Folder{});
    EXPECT_EQ(h.ui().status_text, not_started);

    // A folder that cannot be made (a file stands in its way) is named with the reason.
    std::filesystem::remove_all(folder);
    { std::ofstream(folder) << "not a folder"; }
    h.ui().status_text.reset();
    preset(h, pa::Folder{});
    EXPECT_EQ(h.ui().status_text, folder.string() + ": Not a directory");
}

TEST(PresetState, NewProposesANameFromTheCurrentPreset) {
    EditorHarness h;
    h.tick();
    preset(h, pa::New{});
    const presets::Entry factory = h.ui().preset_state.entries[1];
    h.tree->preset.set(factory.key);
    h.tick();
    preset(h, pa::New{});
    ASSERT_EQ(h.services->picks.size(), 2u);
    EXPECT_EQ(std::get<dialogs::SavePreset>(h.services->picks[0]).file_name, "My preset");
    EXPECT_EQ(std::get<dialogs::SavePreset>(h.services->picks[1]).file_name, factory.name);
    EXPECT_EQ(std::get<dialogs::SavePreset>(h.services->picks[0]).folder, h.home.path() / "presets");
}

TEST(PresetState, AHostTextNamingADeletedPresetShowsInitAndSendsNothing) {
    EditorHarness h;
    h.tree->preset.set("user:gone/preset.norvepreset");
    h.tick();
    ASSERT_TRUE(h.ui().preset_state.selected);
    EXPECT_EQ(h.ui().preset_state.selected->key, "init");
    EXPECT_EQ(h.tree->preset.get(), "user:gone/preset.norvepreset");
    EXPECT_TRUE(h.bridge->log.empty());
}

TEST(PresetState, StepsDoNotWrap) {
    EditorHarness h;
    h.tick();
    preset(h, pa::Previous{});
    EXPECT_TRUE(h.bridge->log.empty());
    h.tree->preset.set(h.ui().preset_state.entries.back().key);
    h.tick();
    preset(h, pa::Next{});
    EXPECT_TRUE(h.bridge->log.empty());
    EXPECT_EQ(h.ui().status_text, std::nullopt);
}

TEST(PresetState, ApplyingSkipsInputCabinetAndOversamplingAndInitClearsTheIrs) {
    EditorHarness h;
    h.bridge->apply_at_once = true;
    h.tick();
    preset(h, pa::Next{});  // the first factory preset
    ASSERT_FALSE(h.bridge->log.empty());
    for (auto [id, v] : h.bridge->sets()) EXPECT_TRUE(id != 0 && id != 4 && id != 11) << id;
    EXPECT_EQ(h.ui().preset_state.selected->key, h.ui().preset_state.entries[1].key);
    EXPECT_EQ(h.tree->preset.get(), h.ui().preset_state.entries[1].key);
    EXPECT_FALSE(h.ui().preset_modified());

    h.bridge->log.clear();
    h.tree->ir_left.load("/nowhere/cab.wav");
    preset(h, pa::Select{"init"});
    EXPECT_EQ(h.tree->ir_left.path(), "");
    EXPECT_EQ(h.ui().preset_state.selected->key, "init");
}

TEST(PresetState, EditedMarkThreshold) {
    EditorHarness h;
    h.bridge->apply_at_once = true;
    h.tick();
    preset(h, pa::Next{});
    ASSERT_FALSE(h.ui().preset_modified());
    const double sag = *h.tree->get_plain(107);
    struct Case {
        double moved;
        bool edited;
    };
    for (Case c : {Case{0.0001, false}, Case{0.00011, true}}) {
        h.tree->set_plain(107, sag + c.moved);
        EXPECT_EQ(h.ui().preset_modified(), c.edited) << c.moved;
    }
    h.tree->set_plain(107, sag);
    h.tree->set_plain(0, 10);  // Input never marks a preset edited
    EXPECT_FALSE(h.ui().preset_modified());
    h.tree->ir_right.load("/nowhere/other.wav");
    EXPECT_TRUE(h.ui().preset_modified());
}

// A save the file system refuses shows the file it was writing and the system's reason in
// the footer, and selects nothing.
TEST(PresetState, AFailedSaveNamesTheFileAndTheReasonInTheFooter) {
    const std::string long_name(250, 'n');
    struct Case { std::string chosen, file, reason; };
    const Case cases[] = {
        {"Gone", "Gone.norvepreset", "No such file or directory"},  // a link to nothing
        {long_name, long_name + ".norvepreset", "File name too long"},
    };
    for (const auto& c : cases) {
        EditorHarness h;
        h.tick();
        const std::filesystem::path folder = h.home.path() / "presets";
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(h.home.path() / "nowhere.norvepreset", folder / "Gone.norvepreset");
        h.send(m::PresetNamed{folder / c.chosen});
        // The whole text, a too long name cut in its middle so the reason stays on the line.
        const std::string footer = ui::footer_text(h.ui(), h.cache);
        EXPECT_EQ(footer, ui::footer_status((folder / c.file).string() + ": " + c.reason)) << c.file;
        EXPECT_TRUE(footer.ends_with(".norvepreset: " + c.reason)) << footer;
        EXPECT_LT(footer.size(), 120u) << footer;
        ASSERT_TRUE(h.ui().preset_state.selected);
        EXPECT_EQ(h.ui().preset_state.selected->key, "init");
    }
}

TEST(PresetState, SavingUnderANewNameSelectsItAndImportReports) {
    EditorHarness h;
    h.tick();
    h.services->answers.push_back(dialogs::PresetNamed{h.home.path() / "presets" / "Mine"});
    for (auto& sub : h.ui().subscription()) {
        std::vector<ui::UiMessage> out;
        sub.drain(out);
        for (auto& msg : out) h.send(msg);
    }
    ASSERT_TRUE(h.ui().preset_state.selected);
    EXPECT_EQ(h.ui().preset_state.selected->name, "Mine");
    EXPECT_EQ(h.tree->preset.get(), h.ui().preset_state.selected->key);
    preset(h, pa::Import{});
    EXPECT_EQ(h.ui().status_text, "No 1.3 presets to import.");
}

}  // namespace
