// The state the standalone host keeps between runs: a file that is this plug-in's state is
// found, through a link too; anything else found there is moved aside with a warning and
// never written over; a keeper writes a few seconds after the last change (at the latest
// some seconds after the first unwritten one), never while nothing changed, and says once
// when it cannot write.
// Time is given by the test, so no verdict depends on the machine's speed.
#include "norve/standalone/kept_state.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "lib.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/utils/files.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace kept = norve_standalone::kept_state;
using test_support::TempFolder;

TEST(KeptState, FindsThePluginsStateAndMovesEverythingElseAside) {
    norve_shell::Shell shell(quorva_plugin_class());
    shell.params().set_plain(1, -12.0);
    const kept::Blob good = shell.save_state();
    const auto values = shell.params().collect_values();
    const kept::Blob foreign = norve_core::state_blob::serialize_state(shell.plugin_hash() + 1, values.ids,
                                                                       values.values, {}, {});
    kept::Blob version_2 = good;
    version_2[4] = 2;
    const kept::Blob cut(good.begin(), good.begin() + 100);
    const std::string text = "tempo=120\n";

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* problem;  // what the warning says of the file
    };
    const Case cases[] = {
        {"text", [&](const fs::path& f) { test_support::write_text(f, text); }, "is not a state file"},
        {"cut off", [&](const fs::path& f) { test_support::write_bytes(f, cut); }, "is damaged"},
        {"other version", [&](const fs::path& f) { test_support::write_bytes(f, version_2); },
         "has state version 2, which this program cannot read"},
        {"other plug-in", [&](const fs::path& f) { test_support::write_bytes(f, foreign); },
         "holds the state of another plug-in"},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, "cannot be read (Is a directory)"},
        // The link itself goes aside, never the folder it names.
        {"link to a folder",
         [&](const fs::path& f) {
             fs::create_directory(f.parent_path() / "elsewhere");
             fs::create_symlink(f.parent_path() / "elsewhere", f);
         },
         "cannot be read (Is a directory)"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path file = temp / kept::FILE_NAME;
        c.make(file);
        const kept::Found found = kept::find(shell, file);
        EXPECT_EQ(found.blob, std::nullopt) << c.name;
        EXPECT_TRUE(found.writable) << c.name;
        const fs::path aside = temp / "plugin.state.unusable";
        EXPECT_EQ(found.warning, fmt::format("norve: {} {}; it is kept as {}, and the plug-in starts from its defaults",
                                             file.string(), c.problem, aside.string()))
            << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << c.name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << c.name;
    }

    TempFolder temp;
    const fs::path file = temp / kept::FILE_NAME;
    // What was moved aside is the file as it was.
    test_support::write_bytes(file, cut);
    kept::find(shell, file);
    EXPECT_EQ(test_support::read_bytes(temp / "plugin.state.unusable"), cut);
    // Nothing kept yet: no state, no warning.
    EXPECT_EQ(kept::find(shell, file), (kept::Found{std::nullopt, std::nullopt, true}));
    test_support::write_bytes(file, good);
    EXPECT_EQ(kept::find(shell, file), (kept::Found{good, std::nullopt, true}));

    // An unusable file that cannot be moved aside stays, and the run must not write it.
    test_support::write_bytes(file, cut);
    test_support::write_bytes(temp / "plugin.state.unusable-2", cut);
    for (int n = 3; n <= norve_utils::files::MAX_ASIDE_NAMES; ++n)
        test_support::write_bytes(temp / fmt::format("plugin.state.unusable-{}", n), cut);
    const kept::Found stuck = kept::find(shell, file);
    EXPECT_FALSE(stuck.writable);
    EXPECT_EQ(stuck.warning, fmt::format("norve: {} is damaged and cannot be moved aside (File exists); the plug-in "
                                         "starts from its defaults, and its state is not kept while the program runs",
                                         file.string()));
    EXPECT_EQ(test_support::read_bytes(file), cut);
}

// A dotfile manager keeps plugin.state in another folder and links it into place: the
// linked file is the kept state. It is read through the link and replaced through it; a
// damaged one is moved aside beside itself, the link stays, and the next write makes a new
// file there that the link names again, also in a later run when the one that moved it
// aside ended before it wrote (killed, or the power went).
TEST(KeptState, ALinkedFileIsTheKeptState) {
    norve_shell::Shell shell(quorva_plugin_class());
    shell.params().set_plain(1, -12.0);
    const kept::Blob good = shell.save_state();
    const kept::Blob cut(good.begin(), good.begin() + 100);
    TempFolder temp;
    const fs::path dotfiles = temp / "dotfiles";
    const fs::path linked = dotfiles / "plugin.state";
    const fs::path file = temp / "settings" / kept::FILE_NAME;
    test_support::write_bytes(linked, good);
    fs::create_directories(file.parent_path());
    fs::create_symlink("../dotfiles/plugin.state", file);

    EXPECT_EQ(kept::find(shell, file), (kept::Found{good, std::nullopt, true}));
    shell.params().set_plain(1, -6.0);
    {
        kept::Keeper keeper([&] { return shell.save_state(); }, file, good, 0.0);
        EXPECT_EQ(keeper.flush(), std::nullopt);
    }
    EXPECT_EQ(fs::read_symlink(file), "../dotfiles/plugin.state");
    EXPECT_EQ(test_support::read_bytes(linked), shell.save_state()) << "the save went through the link";

    test_support::write_bytes(linked, cut);
    const kept::Found found = kept::find(shell, file);
    const fs::path aside = fs::canonical(dotfiles) / "plugin.state.unusable";
    EXPECT_EQ(found.warning, fmt::format("norve: {} is damaged; it is kept as {}, and the plug-in starts from its "
                                         "defaults",
                                         file.string(), aside.string()));
    EXPECT_EQ(found.blob, std::nullopt);
    EXPECT_TRUE(found.writable);
    EXPECT_EQ(test_support::read_bytes(aside), cut) << "moved aside where it lay";
    EXPECT_EQ(fs::read_symlink(file), "../dotfiles/plugin.state") << "the link stays";
    EXPECT_FALSE(fs::exists(linked));

    // The run ended without a write: the next one finds nothing kept, and its write makes
    // the file the link names.
    EXPECT_EQ(kept::find(shell, file), (kept::Found{std::nullopt, std::nullopt, true}));
    {
        kept::Keeper keeper([&] { return shell.save_state(); }, file, std::nullopt, 0.0);
        EXPECT_EQ(keeper.flush(), std::nullopt);
    }
    EXPECT_EQ(fs::read_symlink(file), "../dotfiles/plugin.state") << "the link stays a link";
    EXPECT_EQ(test_support::read_bytes(linked), shell.save_state());
    EXPECT_EQ(kept::find(shell, file), (kept::Found{shell.save_state(), std::nullopt, true}))
        << "the link names the new file";
}

// A stand-in for the plug-in: state number k is the bytes {'s', k}.
kept::Blob state(uint8_t k) { return {'s', k}; }

// A fresh dotfiles set-up links plugin.state to a file that is not there yet: nothing is
// kept, and the first write makes the file where the links lead, when that folder exists.
// When it does not, the failure names the file the link leads to, the one to look for.
TEST(KeptState, ALinkToAFileNotThereYetIsMadeByTheFirstWrite) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // (link, what it names), from settings
        const char* behind;  // the file written, below the test's folder
        bool folder_exists;
    };
    const Case cases[] = {
        {"one link", {{"plugin.state", "../dotfiles/plugin.state"}}, "dotfiles/plugin.state", true},
        {"a chain", {{"plugin.state", "hop"}, {"hop", "../dotfiles/kept"}}, "dotfiles/kept", true},
        {"a missing folder", {{"plugin.state", "../gone/plugin.state"}}, "gone/plugin.state", false},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        fs::create_directories(temp / "dotfiles");
        fs::create_directories(temp / "settings");
        for (const auto& [link, names] : c.links) fs::create_symlink(names, temp / "settings" / link);
        const fs::path file = temp / "settings" / kept::FILE_NAME;
        const fs::path behind = fs::canonical(temp.path()) / c.behind;
        EXPECT_EQ(kept::find(norve_shell::Shell(quorva_plugin_class()), file), kept::Found{}) << c.name;

        kept::Keeper keeper([&] { return state(7); }, file, std::nullopt, 0.0);
        const auto failure = keeper.flush();
        if (c.folder_exists) {
            EXPECT_EQ(failure, std::nullopt) << c.name;
            EXPECT_EQ(test_support::read_bytes(behind), state(7)) << c.name;
        } else {
            EXPECT_EQ(failure, (kept::WriteFailure{
                                   fmt::format("norve: the plug-in's state could not be kept in {}: No such file "
                                               "or directory",
                                               behind.string()),
                                   fmt::format("The sound could not be saved to {}: No such file or directory.",
                                               behind.string())}))
                << c.name;
            EXPECT_FALSE(fs::exists(behind.parent_path())) << c.name << ": the folder is not made";
        }
        for (const auto& [link, names] : c.links)
            EXPECT_EQ(fs::read_symlink(temp / "settings" / link), names) << c.name << ": every link stays";
    }
}

TEST(KeptState, TheKeeperWritesOnceTheSoundHasSettled) {
    struct Case {
        const char* name;
        std::optional<uint8_t> on_disk;
        std::vector<std::pair<double, uint8_t>> changes;  // (time, new state), in order
        double end;
        std::vector<std::pair<double, uint8_t>> writes;   // (earliest time, state written)
    };
    std::vector<std::pair<double, uint8_t>> every_second;
    for (int t = 1; t <= 30; ++t) every_second.emplace_back(t, uint8_t(t));
    const Case cases[] = {
        {"nothing changed", 0, {}, 20, {}},
        {"one change", 0, {{1.0, 1}}, 20, {{4.0, 1}}},
        {"changed and changed back", 0, {{1.0, 1}, {2.0, 0}}, 20, {}},
        {"two changes close together", 0, {{1.0, 1}, {2.5, 2}}, 20, {{5.5, 2}}},
        {"no file yet", std::nullopt, {}, 20, {{3.0, 0}}},
        {"never settling", 0, every_second, 30.5, {{11.0, 11}, {22.0, 22}}},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path file = temp / "sub" / kept::FILE_NAME;  // the folder is made on the first write
        uint8_t live = c.on_disk.value_or(0);
        if (c.on_disk) test_support::write_bytes(file, state(*c.on_disk));
        kept::Keeper keeper([&] { return state(live); }, file,
                            c.on_disk ? std::optional(state(*c.on_disk)) : std::nullopt, 0.0);
        std::vector<std::pair<double, uint8_t>> writes;
        std::optional<kept::Blob> last = c.on_disk ? std::optional(state(*c.on_disk)) : std::nullopt;
        size_t next_change = 0;
        for (int step = 1; step * 0.05 <= c.end; ++step) {
            const double now = step * 0.05;
            while (next_change < c.changes.size() && c.changes[next_change].first <= now + 1e-9)
                live = c.changes[next_change++].second;
            EXPECT_EQ(keeper.poll(now), std::nullopt) << c.name;
            if (!fs::exists(file)) continue;
            const kept::Blob now_on_disk = test_support::read_bytes(file);
            if (now_on_disk != last) writes.emplace_back(now, now_on_disk[1]);
            last = now_on_disk;
        }
        ASSERT_EQ(writes.size(), c.writes.size()) << c.name;
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].second, c.writes[i].second) << c.name << " write " << i;
            // Checks come every CHECK_SECONDS, so a write is due from its time to one check later.
            EXPECT_GE(writes[i].first, c.writes[i].first - 1e-9) << c.name << " write " << i;
            EXPECT_LE(writes[i].first, c.writes[i].first + kept::CHECK_SECONDS + 1e-9) << c.name << " write " << i;
        }
    }
}

TEST(KeptState, FlushWritesWhatTheFileLacksAndAFailureIsToldOnce) {
    TempFolder temp;
    const fs::path file = temp / kept::FILE_NAME;
    uint8_t live = 1;
    {
        kept::Keeper keeper([&] { return state(live); }, file, state(1), 0.0);
        EXPECT_EQ(keeper.flush(), std::nullopt);
        EXPECT_FALSE(fs::exists(file)) << "the file holds this state already";
        live = 2;
        EXPECT_EQ(keeper.flush(), std::nullopt);
        EXPECT_EQ(test_support::read_bytes(file), state(2));
    }

    // A file where the folder should be: every write fails.
    const fs::path blocked = temp / "not a folder" / kept::FILE_NAME;
    test_support::write_text(temp / "not a folder", "");
    kept::Keeper keeper([&] { return state(live); }, blocked, std::nullopt, 0.0);
    const kept::WriteFailure told{
        fmt::format("norve: the plug-in's state could not be kept in {}: Not a directory", blocked.string()),
        fmt::format("The sound could not be saved to {}: Not a directory.", blocked.string())};
    std::vector<std::optional<kept::WriteFailure>> lines;
    for (int step = 1; step <= 400; ++step) lines.push_back(keeper.poll(step * 0.05));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::optional(told)), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::nullopt), 399);
    // Quitting is the last chance: its failure is told again.
    EXPECT_EQ(keeper.flush(), told);
}

}  // namespace
