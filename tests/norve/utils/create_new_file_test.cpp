// Creating a file only where nothing is: whatever stands at the name (a file, a folder, a
// link, even one that names nothing) stays as it was, and of writers racing for one name
// exactly one succeeds, with the whole file; so on file systems that cannot rename without
// replacing (NFS) or link either. Listing a folder is checked the same way by every word
// that takes one.
#include "norve/utils/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "played_file_system.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace files = norve_utils::files;
namespace fs = std::filesystem;

const std::vector<uint8_t> NEW = {'n', 'e', 'w'};

size_t entries_in(const fs::path& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(CreateNewFile, WritesOnlyWhereNothingIs) {
    for (const auto& file_system : test_support::FILE_SYSTEMS) {
        const test_support::PlayedFileSystem played(file_system);
        test_support::TempFolder tmp;
        test_support::write_text(tmp / "file", "old");
        fs::create_directory(tmp / "folder");
        fs::create_symlink(tmp / "nowhere", tmp / "dangling");
        fs::create_symlink(tmp / "file", tmp / "link");
        struct Case { std::string name; int code; };
        const Case cases[] = {
            {"fresh", 0}, {"file", EEXIST}, {"folder", EEXIST}, {"dangling", EEXIST}, {"link", EEXIST},
            {"absent/inside", ENOENT}, {"file/inside", ENOTDIR},
        };
        for (const auto& c : cases) {
            const auto error = files::create_new_file(tmp / c.name, NEW);
            EXPECT_EQ(error ? error->code : 0, c.code) << c.name << " on " << file_system.name;
        }
        EXPECT_EQ(test_support::read_bytes(tmp / "fresh"), NEW) << file_system.name;
        EXPECT_EQ(test_support::read_text(tmp / "file"), "old") << file_system.name;
        EXPECT_TRUE(fs::is_symlink(tmp / "dangling")) << file_system.name;
        EXPECT_FALSE(fs::exists(tmp / "nowhere")) << file_system.name;
        EXPECT_TRUE(fs::is_empty(tmp / "folder")) << file_system.name;
        EXPECT_EQ(entries_in(tmp.path()), 5u) << file_system.name;  // no temporary left beside them
        EXPECT_EQ(files::create_new_file(tmp / "trailing/", NEW)->code, EISDIR) << file_system.name;
    }
}

// Writers in several processes, released together, round after round: one file, whole, and
// one success, on every kind of file system.
TEST(CreateNewFile, OfWritersRacingForANameExactlyOneSucceeds) {
    for (const auto& file_system : test_support::FILE_SYSTEMS) {
        const test_support::PlayedFileSystem played(file_system);
        test_support::TempFolder tmp;
        constexpr int WRITERS = 4, ROUNDS = 20;
        for (int round = 0; round < ROUNDS; ++round) {
            const fs::path target = tmp / fmt::format("round {}", round);
            int gate[2];
            ASSERT_EQ(::pipe(gate), 0);
            pid_t children[WRITERS];
            for (int k = 0; k < WRITERS; ++k) {
                children[k] = ::fork();
                if (children[k] == 0) {
                    ::close(gate[1]);
                    char byte;
                    while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                    }
                    const std::vector<uint8_t> mine(4096, uint8_t('a' + k));
                    const auto error = files::create_new_file(target, mine);
                    ::_exit(!error ? 0 : error->code == EEXIST ? 1 : 2);
                }
            }
            ::close(gate[0]);
            ::close(gate[1]);
            int won = -1, lost = 0;
            for (int k = 0; k < WRITERS; ++k) {
                const int code = test_support::exit_code(test_support::wait_child(children[k], "a writer to end"));
                ASSERT_TRUE(code == 0 || code == 1) << "a writer ended with " << code << ", round " << round << " on "
                                                    << file_system.name;
                if (code == 0) won = k;
                lost += code == 1;
            }
            ASSERT_GE(won, 0) << round << " on " << file_system.name;
            EXPECT_EQ(lost, WRITERS - 1) << round << " on " << file_system.name;
            EXPECT_EQ(test_support::read_bytes(target), std::vector<uint8_t>(4096, uint8_t('a' + won)))
                << round << " on " << file_system.name;
        }
        EXPECT_EQ(entries_in(tmp.path()), size_t(ROUNDS)) << file_system.name;
    }
}

TEST(FolderUnlistable, NamesTheReason) {
    test_support::TempFolder tmp;
    fs::create_directory(tmp / "empty");
    test_support::write_text(tmp / "file", "x");
    fs::create_directory_symlink(tmp / "empty", tmp / "link");
    struct Case { std::string name; int code; };
    const Case cases[] = {{"empty", 0}, {"link", 0}, {"missing", ENOENT}, {"file", ENOTDIR}};
    for (const auto& c : cases) {
        const auto error = files::folder_unlistable(tmp / c.name);
        EXPECT_EQ(error ? error->code : 0, c.code) << c.name;
    }
}

}  // namespace
