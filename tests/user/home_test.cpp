// Per-user folders: the real home folder, sandbox paths moved to it, the maker folder.
#include "user/home.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(Home, RealHomePrefersTheUserDatabase) {
    struct Case {
        const char* what;
        home::Sources sources;
        std::optional<fs::path> real;
        std::optional<fs::path> maker;
    };
    const Case cases[] = {
        {"both", {"/c/data", "/home/ann"}, "/home/ann", "/home/ann/.local/share/Kestrune DSP"},
        {"no database entry", {"/c/data", std::nullopt}, "/c/data", "/c/data/.local/share/Kestrune DSP"},
        {"no HOME", {std::nullopt, "/home/ann"}, "/home/ann", "/home/ann/.local/share/Kestrune DSP"},
        {"nothing", {std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(home::home(c.sources), c.real) << c.what;
        EXPECT_EQ(home::maker_folder(c.sources), c.maker) << c.what;
    }
}

TEST(Home, RehomeMovesOnlyContainerPaths) {
    const home::Sources sandbox{"/Users/ann/Library/Containers/host/Data", "/Users/ann"};
    const home::Sources plain{"/home/ann", "/home/ann/"};
    struct Case {
        const char* what;
        const home::Sources& sources;
        fs::path in, out;
    };
    const Case cases[] = {
        {"inside the container", sandbox, "/Users/ann/Library/Containers/host/Data/.local/share/Audio/Presets/x",
         "/Users/ann/.local/share/Audio/Presets/x"},
        {"the container itself", sandbox, "/Users/ann/Library/Containers/host/Data", "/Users/ann"},
        {"outside the container", sandbox, "/opt/presets/x", "/opt/presets/x"},
        {"a sibling with a longer name", sandbox, "/Users/ann/Library/Containers/host/DataX/y",
         "/Users/ann/Library/Containers/host/DataX/y"},
        {"no sandbox", plain, "/home/ann/.local/share/x", "/home/ann/.local/share/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(home::rehome(c.in, c.sources), c.out) << c.what;
    EXPECT_EQ(home::rehome("/a/b", home::Sources{std::nullopt, std::nullopt}), "/a/b");
}

TEST(Home, CurrentProcessHasAHome) {
    // The test machine's user has a home folder; the maker folder sits below it.
    const auto real = home::home();
    ASSERT_TRUE(real);
    EXPECT_EQ(home::maker_folder(), *real / ".local/share/Kestrune DSP");
}

}  // namespace
