// The move of user presets from the framework's default folder into the product's folder.
#include "presets/folder.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Lays out both preset folders below a temporary home, so the moves never touch the real one. The
// paths follow the default data folder, .local/share, which applies because sources() names a home
// and nothing else.
class PresetsFolder : public testing::Test {
protected:
    fs::path presets() const { return temp_ / "home/.local/share/Audio/Presets"; }
    fs::path framework() const { return presets() / "norve/Kestrune DSP/Quorva Amp Pro"; }
    fs::path product() const { return presets() / "Kestrune DSP/Quorva Amp Pro 2"; }
    norve_utils::user_folders::Sources sources() const { return {(temp_ / "home").string(), std::nullopt, std::nullopt}; }
    TempFolder temp_;
};

TEST_F(PresetsFolder, MovesEverythingAndRemovesEmptiedFoldersUpToNorve) {
    test_support::write_text(framework() / "A.norvepreset", "a");
    test_support::write_text(framework() / "Live/B.norvepreset", "b");
    presets::adopt_framework_folder(sources());
    EXPECT_EQ(test_support::read_text(product() / "A.norvepreset"), "a");
    EXPECT_EQ(test_support::read_text(product() / "Live/B.norvepreset"), "b");
    // The subfolder, the product, the vendor and the top folder have all been emptied, so the
    // whole chain goes. The presets folder stays, as it now holds the product's files.
    EXPECT_FALSE(fs::exists(presets() / "norve"));
}

TEST_F(PresetsFolder, LeavesOtherProductsAndExistingFilesAlone) {
    test_support::write_text(framework() / "Same.norvepreset", "old framework copy");
    test_support::write_text(framework() / "New.norvepreset", "new");
    test_support::write_text(product() / "Same.norvepreset", "product copy");
    test_support::write_text(presets() / "norve/Other Vendor/Other/X.norvepreset", "x");
    presets::adopt_framework_folder(sources());
    // On a name clash the product's file wins and the framework's copy stays where it was, so
    // neither text is lost. The clash does not stop the other file from being moved.
    EXPECT_EQ(test_support::read_text(product() / "Same.norvepreset"), "product copy");
    EXPECT_EQ(test_support::read_text(framework() / "Same.norvepreset"), "old framework copy");
    EXPECT_EQ(test_support::read_text(product() / "New.norvepreset"), "new");
    EXPECT_TRUE(fs::exists(presets() / "norve/Other Vendor/Other/X.norvepreset"));
}

TEST_F(PresetsFolder, LinksAreMovedAsLinksAndNeverEntered) {
    // A folder elsewhere, linked from the framework folder: its files must stay where they are.
    test_support::write_text(temp_ / "elsewhere/Mine.norvepreset", "mine");
    test_support::write_text(temp_ / "elsewhere.norvepreset", "file");
    fs::create_directories(framework());
    fs::create_directory_symlink(temp_ / "elsewhere", framework() / "Linked");
    fs::create_symlink(temp_ / "elsewhere.norvepreset", framework() / "Link.norvepreset");
    presets::adopt_framework_folder(sources());

    EXPECT_EQ(test_support::read_text(temp_ / "elsewhere/Mine.norvepreset"), "mine");
    EXPECT_EQ(test_support::read_text(temp_ / "elsewhere.norvepreset"), "file");
    EXPECT_TRUE(fs::is_symlink(product() / "Linked"));
    // The link keeps its absolute target, so it still resolves from its new place.
    EXPECT_EQ(fs::read_symlink(product() / "Linked"), temp_ / "elsewhere");
    EXPECT_TRUE(fs::is_symlink(product() / "Link.norvepreset"));
    // Links count as moved entries: once they are gone, the framework folders are empty and are
    // removed as usual.
    EXPECT_FALSE(fs::exists(presets() / "norve"));
}

TEST_F(PresetsFolder, ALinkedFrameworkFolderIsNotEntered) {
    test_support::write_text(temp_ / "elsewhere/Mine.norvepreset", "mine");
    // Creates the parent alone, because the last path component must be free for the link itself.
    fs::create_directories(framework().parent_path());
    fs::create_directory_symlink(temp_ / "elsewhere", framework());
    presets::adopt_framework_folder(sources());
    EXPECT_EQ(test_support::read_text(temp_ / "elsewhere/Mine.norvepreset"), "mine");
    // Following the link would have carried the outside file into the product folder; that folder
    // must not even be created.
    EXPECT_FALSE(fs::exists(product()));
}

TEST_F(PresetsFolder, NothingToMoveWithoutAFrameworkFolderOrAHome) {
    presets::adopt_framework_folder(sources());
    EXPECT_FALSE(fs::exists(product()));
    presets::adopt_framework_folder(norve_utils::user_folders::Sources{std::nullopt, std::nullopt, std::nullopt});
    // Neither call may create folders as a side effect, whether the home is known but empty or not
    // known at all.
    EXPECT_FALSE(fs::exists(temp_ / "home"));
}

TEST_F(PresetsFolder, MovesWithinTheDataFolderTheEnvironmentNames) {
    // With XDG_DATA_HOME set, both folders lie below it and the home's are left alone.
    const fs::path data = temp_ / "data";
    // The second source stands for XDG_DATA_HOME and takes precedence over the home, although both
    // are given.
    const norve_utils::user_folders::Sources with_data{(temp_ / "home").string(), data.string(), std::nullopt};
    // Both files share a name but differ in text, so the content found in the product folder tells
    // which one was moved: "data", not "home".
    test_support::write_text(framework() / "A.norvepreset", "home");
    test_support::write_text(data / "Audio/Presets/norve/Kestrune DSP/Quorva Amp Pro/A.norvepreset", "data");
    presets::adopt_framework_folder(with_data);
    EXPECT_EQ(test_support::read_text(data / "Audio/Presets/Kestrune DSP/Quorva Amp Pro 2/A.norvepreset"), "data");
    EXPECT_EQ(test_support::read_text(framework() / "A.norvepreset"), "home");
    EXPECT_FALSE(fs::exists(product()));
}

}  // namespace
