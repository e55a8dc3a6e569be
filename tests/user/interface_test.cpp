// The interface size file: what reads as which size, and what the writer produces.
#include "user/interface.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace {

using test_support::TempFolder;

TEST(InterfaceSize, ContentsReadAsSizes) {
    const std::pair<const char*, uint16_t> cases[] = {
        {R"({"size":125})", 125},         {R"({"size":110})", 100},          {R"({"size":"125"})", 100},
        {R"({"size":125,"size":150})", 100}, {"[125]", 125},                 {R"({"size":150,"theme":1})", 150},
        {"", 100},                        {R"({"size":-75})", 100},          {R"({"size":75.0})", 100},
        {R"({"size":65611})", 100},       {R"({"other":{"size":1}})", 100},  {R"({"size":75,"x":{"size":2}})", 75},
        {"[75,100]", 100},                {"not json", 100},                 {"  {\"size\" : 75 }\n", 75},
    };
    for (const auto& [text, size] : cases) {
        TempFolder folder;
        test_support::write_text(folder / interface::FILE_NAME, text);
        EXPECT_EQ(interface::load(folder.path()), size) << text;
    }
}

TEST(InterfaceSize, MissingFolderOrFileGivesTheDefault) {
    TempFolder folder;
    EXPECT_EQ(interface::load(std::nullopt), 100);
    EXPECT_EQ(interface::load(folder.path()), 100);
    std::filesystem::create_directory(folder / interface::FILE_NAME);  // a folder, not a file
    EXPECT_EQ(interface::load(folder.path()), 100);
}

TEST(InterfaceSize, SaveWritesCompactJsonInPlace) {
    TempFolder temp;
    const auto folder = temp / "a/b/Kestrune DSP";
    EXPECT_FALSE(interface::save(folder, 150));
    EXPECT_EQ(test_support::read_text(folder / interface::FILE_NAME), R"({"size":150})");
    EXPECT_EQ(interface::load(folder), 150);
    EXPECT_FALSE(interface::save(folder, 75));
    EXPECT_EQ(test_support::read_text(folder / interface::FILE_NAME), R"({"size":75})");
    EXPECT_FALSE(interface::save(folder, 110));  // written as given, read back as 100
    EXPECT_EQ(interface::load(folder), 100);
}

TEST(InterfaceSize, SaveNamesTheFolderOrFileItCouldNotWriteAndWhy) {
    TempFolder temp;
    test_support::write_text(temp / "blocker", "");
    EXPECT_EQ(interface::save(temp / "blocker/Kestrune DSP", 125),
              "The interface size could not be saved: " + (temp / "blocker/Kestrune DSP").string() + ": Not a directory");
    std::filesystem::create_directories(temp / "maker" / interface::FILE_NAME);
    EXPECT_EQ(interface::save(temp / "maker", 125), "The interface size could not be saved: " +
                                                        (temp / "maker" / interface::FILE_NAME).string() +
                                                        ": Is a directory");
}

}  // namespace
