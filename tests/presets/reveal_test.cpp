// Showing presets in the file manager through a stand-in opener on the PATH that records
// its argument. (An opener that cannot start is among the openers of dialogs_test.)
#include <gtest/gtest.h>

#include <thread>

#include "presets.hpp"
#include "support/deadline.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Reveal, OpensTheFolderOfAFileOrTheFolderItself) {
    test_support::TempFolder tmp;
    const fs::path bin = tmp / "bin", log = tmp / "opened";
    // The script ends each argument with a NUL, so a second argument would show up in the record.
    // It writes to a ".part" file and renames it, so the log never exists half written.
    test_support::write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + log.string() + ".part\"\nmv \"" +
                                                   log.string() + ".part\" \"" + log.string() + "\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

    test_support::write_text(tmp / "presets/Live/Crunch.norvepreset", "x");
    fs::create_directories(tmp / "presets/-odd");
    struct Case { fs::path path; std::string opened; };
    const Case cases[] = {
        {tmp / "presets/Live/Crunch.norvepreset", (tmp / "presets/Live").string()},
        {tmp / "presets/Live", (tmp / "presets/Live").string()},
        {"-odd", "./-odd"},
    };
    for (const auto& c : cases) {
        // Without this the wait below would be met at once by the record of the previous case.
        // Removing a file that isn't there is no error.
        fs::remove(log);
        EXPECT_EQ(presets::reveal(c.path), std::nullopt);
        test_support::wait_until("the stand-in opener's record", [&] { return fs::exists(log); });
        const std::string text = test_support::read_text(log);
        // Appending the literal "\0" would add nothing, as it reads as an empty C string, so the
        // NUL is built by count.
        EXPECT_EQ(text, c.opened + std::string(1, '\0')) << c.path;
    }
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
