// The atomic writer: a replacement written in pieces reaches the target whole or not at
// all, whatever stops it (a write error, a file size limit, a kill, an unwanted rename).
// Moving a file aside keeps it under a free sibling name and never replaces another file.
#include "norve/utils/files.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "played_file_system.hpp"
#include "support/deadline.hpp"
#include "support/exit_code.hpp"
#include "support/output_places.hpp"
#include "support/temp_folder.hpp"
#include "support/unprivileged.hpp"

namespace {

// The mode of every file that fchmod is called on, as it was just before the call, while a
// test records: what a temporary was created with, before the writer gives it its final mode.
struct ModeBeforeChmod {
    ino_t inode;
    mode_t mode;
};
std::vector<ModeBeforeChmod>* modes_before_chmod = nullptr;

void record_mode_before_chmod(int fd) {
    struct stat info {};
    if (modes_before_chmod != nullptr && ::fstat(fd, &info) == 0)
        modes_before_chmod->push_back({info.st_ino, info.st_mode & 07777});
}

}  // namespace

// Stands in for the C library's fchmod in this test program, to see a temporary's mode as
// it was created; it records only while a test asks it to and then does what fchmod does.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
    record_mode_before_chmod(fd);
    using Real = int (*)(int, mode_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fchmod"));
    return real(fd, mode);
}

namespace {

namespace files = norve_utils::files;
namespace fs = std::filesystem;
using test_support::TempFolder;

const std::vector<uint8_t> OLD = {'o', 'l', 'd'};

// Everything in the folder except the named file.
std::vector<std::string> others(const fs::path& folder, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != keep) out.push_back(entry.path().filename().string());
    return out;
}

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

TEST(AtomicWriter, StreamedPiecesAndAPatchedHeadReplaceTheTarget) {
    TempFolder temp;
    const fs::path target = temp / "out.wav";
    test_support::write_bytes(target, OLD);

    auto begun = files::AtomicWriter::begin(target);
    auto& writer = std::get<files::AtomicWriter>(begun);
    // Pieces of every size around the write buffer, then a larger-than-buffer piece.
    std::vector<uint8_t> expected(8, 0);
    ASSERT_FALSE(writer.write(expected));
    for (size_t piece : {1u, 2047u, 65536u, 3u, 200000u}) {
        const auto bytes = counting(piece);
        ASSERT_FALSE(writer.write(bytes));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // Until the commit the old file is what the target holds.
    EXPECT_EQ(test_support::read_bytes(target), OLD);
    const std::vector<uint8_t> head = {'H', 'E', 'A', 'D'};
    ASSERT_FALSE(writer.write_at(2, head));
    std::copy(head.begin(), head.end(), expected.begin() + 2);
    ASSERT_FALSE(writer.commit());

    EXPECT_EQ(test_support::read_bytes(target), expected);
    EXPECT_TRUE(others(temp.path(), "out.wav").empty());
}

TEST(AtomicWriter, AWriterDroppedBeforeItsCommitLeavesNothingBehind) {
    TempFolder temp;
    const fs::path target = temp / "out.wav";
    test_support::write_bytes(target, OLD);
    {
        auto begun = files::AtomicWriter::begin(target);
        auto& writer = std::get<files::AtomicWriter>(begun);
        ASSERT_FALSE(writer.write(counting(100000)));
        EXPECT_TRUE(fs::exists(writer.temporary()));
    }
    EXPECT_EQ(test_support::read_bytes(target), OLD);
    EXPECT_TRUE(others(temp.path(), "out.wav").empty());
}

// How a writer in a child process is stopped.
enum class Stop { SizeLimitError, SizeLimitKill, SelfKill };

// Writes 1 MiB in pieces to the target in a child. Under a 64 KiB file size limit the write
// fails with EFBIG (SIGXFSZ ignored) or the kernel kills the child (SIGXFSZ at its
// default); SelfKill has the child kill itself half way through, with no limit. Its exit
// code as a shell reports it.
int write_in_child(const fs::path& target, Stop stop) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (stop != Stop::SelfKill) {
            ::signal(SIGXFSZ, stop == Stop::SizeLimitError ? SIG_IGN : SIG_DFL);
            const rlimit limit{65536, 65536};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        auto begun = files::AtomicWriter::begin(target);
        if (!std::holds_alternative<files::AtomicWriter>(begun)) ::_exit(2);
        auto& writer = std::get<files::AtomicWriter>(begun);
        for (int i = 0; i < 64; ++i) {
            if (stop == Stop::SelfKill && i == 32) ::kill(::getpid(), SIGKILL);
            if (writer.write(counting(16384))) ::_exit(3);
        }
        ::_exit(writer.commit() ? 3 : 0);
    }
    return test_support::exit_code(test_support::wait_child(child, "the writer to end"));
}

TEST(AtomicWriter, AFailedOrKilledWriterLeavesTheOldFileWhole) {
    struct Case {
        Stop stop;
        int code;  // the child's exit code: 3 when it saw the write fail, 128 + the signal that killed it
        bool temporary_removed;
    };
    const Case cases[] = {
        {Stop::SizeLimitError, 3, true},
        {Stop::SizeLimitKill, 128 + SIGXFSZ, false},
        {Stop::SelfKill, 128 + SIGKILL, false},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        const fs::path target = temp / "out.wav";
        test_support::write_bytes(target, OLD);
        EXPECT_EQ(write_in_child(target, c.stop), c.code) << int(c.stop);
        EXPECT_EQ(test_support::read_bytes(target), OLD) << int(c.stop);
        // A killed writer cannot clean up: its temporary stays beside the target.
        EXPECT_EQ(others(temp.path(), "out.wav").empty(), c.temporary_removed) << int(c.stop);
    }
}

TEST(AtomicWriter, ErrorsComeBackAndRemoveTheTemporary) {
    TempFolder temp;
    fs::create_directories(temp / "a folder");
    struct Case {
        fs::path target;
        std::string error;
    };
    const Case cases[] = {
        {temp / "missing/out.wav", "No such file or directory"},  // no folder to write into
        {temp / "a folder", "Is a directory"},                     // the rename is refused
    };
    for (const auto& c : cases) {
        const auto error = files::replace_file(c.target, OLD);
        ASSERT_TRUE(error) << c.target;
        EXPECT_EQ(error->text, c.error);
        EXPECT_NE(error->code, 0);
    }
    EXPECT_TRUE(fs::is_directory(temp / "a folder"));
    EXPECT_TRUE(others(temp.path(), "a folder").empty());
}

// The serial number in a temporary's name ".<target>.<pid>-<serial>.saving".
uint64_t serial_of(const fs::path& temporary) {
    const std::string name = temporary.filename().string();
    const size_t dash = name.rfind('-');
    return std::stoull(name.substr(dash + 1, name.size() - dash - 1 - std::string(".saving").size()));
}

TEST(AtomicWriter, EveryWriterHasItsOwnTemporaryAndALinkAtTheNextNameIsNotFollowed) {
    TempFolder temp;
    const fs::path target = temp / "a";
    // Two writers of one target at once: neither touches the other's temporary, both
    // commit, and the later commit is what the target holds.
    auto first_begun = files::AtomicWriter::begin(target);
    auto second_begun = files::AtomicWriter::begin(target);
    auto& first = std::get<files::AtomicWriter>(first_begun);
    auto& second = std::get<files::AtomicWriter>(second_begun);
    EXPECT_NE(first.temporary(), second.temporary());
    EXPECT_EQ(first.temporary().parent_path(), temp.path());
    ASSERT_FALSE(first.write(counting(10)));
    ASSERT_FALSE(second.write(OLD));
    ASSERT_FALSE(second.commit());
    ASSERT_FALSE(first.commit());
    EXPECT_EQ(test_support::read_bytes(target), counting(10));
    EXPECT_TRUE(others(temp.path(), "a").empty());

    // The name the next writer would take holds a link: the writer neither opens nor
    // replaces what it names, and takes the name after it.
    const fs::path victim = temp / "victim";
    test_support::write_bytes(victim, OLD);
    const fs::path planted =
        temp / fmt::format(".a.{}-{}.saving", ::getpid(), serial_of(second.temporary()) + 1);
    fs::create_symlink(victim, planted);
    ASSERT_FALSE(files::replace_file(target, counting(20)));
    EXPECT_EQ(test_support::read_bytes(target), counting(20));
    EXPECT_EQ(test_support::read_bytes(victim), OLD);
    EXPECT_TRUE(fs::is_symlink(planted));
}

// A killed writer's temporary goes once it is a day old, and only when it is a leftover of
// the file being replaced (the replacement cleans up after its own name) or of a preset file
// (a preset listing cleans its folder): another file's leftover, or a user's own file that
// merely looks like one, is not ours to remove. Anything younger may be a live writer's (on
// this machine or another sharing the folder), and only regular files are touched.
TEST(AtomicWriter, OnlyLeftoversOfTheFileWrittenGoAndOnlyOnceADayOld) {
    enum class Kind { File, Link };
    enum class By { Nothing, Replacement, Listing };
    struct Case {
        std::string name;
        Kind kind;
        int hours_old;
        By removed_by;
    };
    // A name too long for a temporary sibling gives its temporaries a cut name.
    const std::string long_name(250, 'n');
    const std::string long_suffix = ".4242-3.saving";
    const Case cases[] = {
        {".out.wav.4242-7.saving", Kind::File, 25, By::Replacement},
        {"." + long_name.substr(0, 254 - long_suffix.size()) + long_suffix, Kind::File, 25, By::Replacement},
        {".Lead.norvepreset.17-0.saving", Kind::File, 24 * 30, By::Listing},
        {".notes.1-2.saving", Kind::File, 72, By::Nothing},            // a user's own file
        {".out.wav.bak.4242-1.saving", Kind::File, 48, By::Nothing},   // out.wav.bak's
        {".out.wav.4242-8.saving", Kind::File, 23, By::Nothing},       // may be a live writer's
        {".Pad.norvepreset.17-1.saving", Kind::File, 23, By::Nothing},
        {".out.wav.4242-9.saving", Kind::Link, 48, By::Nothing},       // not a file of ours
        {".out.wav.saving", Kind::File, 48, By::Nothing},              // not our naming
        {".out.wav.42x-1.saving", Kind::File, 48, By::Nothing},
        {"out.wav.4242-1.saving", Kind::File, 48, By::Nothing},
        {".out.wav.4242-1.tmp", Kind::File, 48, By::Nothing},
    };
    const auto now = std::chrono::system_clock::now();
    for (const By by : {By::Replacement, By::Listing}) {
        TempFolder temp;
        for (const auto& c : cases) {
            const fs::path path = temp / c.name;
            if (c.kind == Kind::File) test_support::write_bytes(path, OLD);
            else fs::create_symlink(temp / "elsewhere", path);
            const auto when = std::chrono::system_clock::to_time_t(now - std::chrono::hours(c.hours_old));
            const timespec times[2] = {{when, 0}, {when, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
        }
        if (by == By::Replacement) {
            ASSERT_FALSE(files::replace_file(temp / "out.wav", counting(10)));
            ASSERT_FALSE(files::replace_file(temp / long_name, counting(10)));
        } else {
            files::remove_stale_temporaries(temp.path(), ".norvepreset");
        }
        for (const auto& c : cases)
            EXPECT_EQ(!fs::exists(fs::symlink_status(temp / c.name)), c.removed_by == by)
                << c.name << (by == By::Replacement ? " at a replacement" : " at a listing");
    }
}

// The times the kernel saw the watched folder listed since it was last asked. It merges an
// event into an identical one still unread, so it is asked after every write.
size_t listings_seen(int watch) {
    size_t listings = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            listings += event->len == 0 && (event->mask & IN_ACCESS) != 0;  // the folder itself was read
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    return listings;
}

// Writing many files into one folder, the way an import writes its presets, lists the folder
// for leftovers once, not once a file (which grew with the square of the files); a leftover
// of a file written later still goes at that file's write.
TEST(AtomicWriter, WritesIntoOneFolderListItOnce) {
    using Write = std::optional<files::Error> (*)(const fs::path&, std::span<const uint8_t>);
    const Write replace = [](const fs::path& path, std::span<const uint8_t> bytes) {
        return files::replace_file(path, bytes);
    };
    const Write writes[] = {replace, files::create_new_file};
    for (const Write write : writes) {
        TempFolder temp;
        const fs::path leftover = temp / ".preset 9.norvepreset.4242-1.saving";
        test_support::write_bytes(leftover, OLD);
        const auto when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(48));
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, temp.path().c_str(), IN_ACCESS), 0);
        size_t listings = 0;
        for (int i = 0; i < 20; ++i) {
            ASSERT_FALSE(write(temp / fmt::format("preset {}.norvepreset", i), counting(10))) << i;
            listings += listings_seen(watch);
            EXPECT_EQ(fs::exists(leftover), i < 9) << i;
        }
        ::close(watch);
        EXPECT_EQ(listings, 1u) << (write == writes[0] ? "replacing" : "creating");
    }
}

// The writers share what they remember of folders' listings: threads writing at once into
// the same folders and into their own all write every file and leave no temporary.
TEST(AtomicWriter, WritersOnSeveralThreadsShareTheFoldersListings) {
    TempFolder temp;
    constexpr int THREADS = 4, FILES = 40;
    std::vector<std::thread> writers;
    std::vector<int> failures(THREADS, 0);
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < FILES; ++i) {
                const fs::path folder = temp / (i % 2 == 0 ? "shared" : fmt::format("own {}", t));
                fs::create_directories(folder);
                const fs::path file = folder / fmt::format("{}-{}", t, i);
                failures[t] += (i % 4 < 2 ? files::replace_file(file, OLD) : files::create_new_file(file, OLD)) ? 1 : 0;
            }
        });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(std::accumulate(failures.begin(), failures.end(), 0), 0);
    size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
        if (entry.is_regular_file()) {
            EXPECT_EQ(test_support::read_bytes(entry.path()), OLD) << entry.path();
            ++written;
        }
    EXPECT_EQ(written, size_t(THREADS * FILES));  // every file, and no temporary beside them
}

TEST(AtomicWriter, ATargetWithALongNameStillGetsATemporarySibling) {
    TempFolder temp;
    const fs::path target = temp / std::string(250, 'n');
    ASSERT_FALSE(files::replace_file(target, counting(10)));
    EXPECT_EQ(test_support::read_bytes(target), counting(10));
}

// Whatever another user could open while the writer fills it: a temporary is never open to
// more people than the file it becomes (the owner alone while it replaces a file, whose owner
// and group it takes only afterwards), whatever the umask.
TEST(AtomicWriter, ATemporaryIsNeverOpenToMoreThanTheFileItBecomes) {
    struct Case {
        std::optional<mode_t> existing;  // the target's mode; none for a new file
        mode_t umask;
        mode_t final_mode;
    };
    const Case cases[] = {
        {0600, 0, 0600},  // a private file, with a umask that takes nothing away
        {0640, 0, 0640},  // readable by a group that the temporary does not have yet
        {0644, 022, 0644},
        {std::nullopt, 0, 0666},  // a new file: 0666 less the umask, as any new file
        {std::nullopt, 077, 0600},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        const fs::path target = temp / "out.wav";
        if (c.existing) {
            test_support::write_bytes(target, OLD);
            ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
        }
        const mode_t saved_umask = ::umask(c.umask);
        std::vector<ModeBeforeChmod> seen;
        modes_before_chmod = &seen;
        auto begun = files::AtomicWriter::begin(target);
        modes_before_chmod = nullptr;
        ::umask(saved_umask);
        auto& writer = std::get<files::AtomicWriter>(begun);

        struct stat now {};
        ASSERT_EQ(::stat(writer.temporary().c_str(), &now), 0);
        mode_t created = now.st_mode & 07777;
        for (const auto& s : seen)
            if (s.inode == now.st_ino) {
                created = s.mode;
                break;
            }
        const std::string which = c.existing ? fmt::format("over a {:o} file", *c.existing) : "a new file";
        EXPECT_EQ(created & ~c.final_mode, 0u) << which << ": created with " << std::oct << created;
        EXPECT_EQ(now.st_mode & 07777, c.final_mode) << which;
        ASSERT_FALSE(writer.write(counting(10)));
        ASSERT_FALSE(writer.commit());
        struct stat done {};
        ASSERT_EQ(::stat(target.c_str(), &done), 0);
        EXPECT_EQ(done.st_mode & 07777, c.final_mode) << which;
    }
}

// A user who replaces a file cannot always give the new one the old owner and group: only root
// gives a file away, and a user gives a file only a group they are in. The new file is then
// theirs, with every bit cut that would open it to someone the old file was closed to (the
// old group's members and the old owner now count among the others; the writer's group was
// not named before). Run as "nobody", in no group but nogroup; the old files are made as root.
TEST(AtomicWriter, AnOwnerOrGroupThatCannotBeKeptOpensTheFileToNobodyNew) {
    if (::geteuid() != 0) GTEST_SKIP() << "the old files' owners and groups are set as root";
    constexpr uid_t ROOT = 0, NOBODY = test_support::NOBODY_ID;
    constexpr gid_t ROOT_GROUP = 0, NOGROUP = test_support::NOBODY_ID;
    enum class Folder { Plain, SetGroup };  // a set-group folder gives new files its group (root)
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
        Folder folder;
        gid_t new_group;  // the new file's owner is always nobody
        mode_t new_mode;
    };
    const Case cases[] = {
        {NOBODY, NOGROUP, 0640, Folder::Plain, NOGROUP, 0640},        // both kept
        {NOBODY, ROOT_GROUP, 0640, Folder::Plain, NOGROUP, 0600},     // root's group may not read it now
        {NOBODY, ROOT_GROUP, 0664, Folder::Plain, NOGROUP, 0644},     // everybody could read it before
        {NOBODY, ROOT_GROUP, 0604, Folder::Plain, NOGROUP, 0600},     // root's group could not, as others
        {ROOT, NOGROUP, 0660, Folder::Plain, NOGROUP, 0660},          // the group kept, the owner not
        {ROOT, ROOT_GROUP, 0606, Folder::Plain, NOGROUP, 0600},       // written as one of the others
        {ROOT, ROOT_GROUP, 06666, Folder::Plain, NOGROUP, 0666},      // no set-id bits for the writer
        {NOBODY, NOGROUP, 0640, Folder::SetGroup, NOGROUP, 0640},     // the folder's group is not kept
        {ROOT, NOGROUP, 0660, Folder::SetGroup, NOGROUP, 0660},       // the group given alone
    };
    TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string which = fmt::format("{}:{} {:o} ({})", c.owner, c.group, c.mode, i);
        const fs::path folder = temp / fmt::format("{}", i);
        const fs::path target = folder / "out.wav";
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder == Folder::SetGroup ? 02777 : 0777), 0);
        test_support::write_bytes(target, OLD);
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        const auto written = test_support::unprivileged([&] {
            const auto error = files::replace_file(target, counting(10));
            return error ? error->text : "";
        });
        ASSERT_TRUE(written) << "could not run as nobody";
        EXPECT_EQ(*written, "") << which;
        struct stat now {};
        ASSERT_EQ(::stat(target.c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, NOBODY) << which;
        EXPECT_EQ(now.st_gid, c.new_group) << which;
        EXPECT_EQ(now.st_mode & 07777, c.new_mode) << which << ": " << std::oct << (now.st_mode & 07777);
        EXPECT_EQ(test_support::read_bytes(target), counting(10)) << which;
    }
}

// What stands behind a user's link is the file to replace or move aside: only a regular file
// at the end of the chain counts, named as the writer resolves it.
TEST(FileBehindLink, NamesTheRegularFileAChainOfLinksEndsIn) {
    TempFolder temp;
    const fs::path real = fs::canonical(temp.path());
    test_support::write_bytes(temp / "dotfiles" / "plugin.state", OLD);
    fs::create_directory(temp / "folder");
    fs::create_symlink("dotfiles/plugin.state", temp / "relative");
    fs::create_symlink(temp / "relative", temp / "chain");
    fs::create_symlink(temp / "folder", temp / "to folder");
    fs::create_symlink(temp / "nothing", temp / "dangling");
    fs::create_symlink("/dev/null", temp / "to device");
    fs::create_symlink(temp / "loop", temp / "loop");
    struct Case {
        const char* name;
        std::optional<fs::path> behind;
    };
    const Case cases[] = {
        {"relative", real / "dotfiles/plugin.state"}, {"chain", real / "dotfiles/plugin.state"},
        {"dotfiles/plugin.state", std::nullopt},      {"to folder", std::nullopt},
        {"dangling", std::nullopt},                   {"to device", std::nullopt},
        {"loop", std::nullopt},                       {"missing", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(files::file_behind_link(temp / c.name), c.behind) << c.name;
}

// A user's file linked into place before it exists (a fresh dotfiles set-up, or a damaged
// one moved aside): a writer that asks for it makes the file where the last link of the
// chain points, when that folder exists, and every link stays as it was; anything else stays
// refused, and a failure is about the file the link names. Without asking, a link that names
// nothing is refused as a copy refuses it.
TEST(AtomicWriter, ALinkToNothingGetsItsFileMadeOnlyWhenAskedAndItsFolderExists) {
    struct Case {
        const char* link;                   // in "settings"
        const char* names;                  // what it names, as the link is spelt
        std::optional<const char*> behind;  // the missing file, below the test's folder
        int made_error;                     // with MakeItsFile; 0: the file is made
        int refused_error;                  // without
    };
    const Case cases[] = {
        {"relative", "../dotfiles/a", "dotfiles/a", 0, ENOENT},
        {"chain", "hop", "dotfiles/b", 0, ENOENT},  // hop names ../dotfiles/b
        {"absolute", "<temp>/dotfiles/c", "dotfiles/c", 0, ENOENT},
        {"through a folder link", "../linked dotfiles/d", "dotfiles/d", 0, ENOENT},
        {"into a missing folder", "../gone/e", "gone/e", ENOENT, ENOENT},
        {"a folder by its spelling", "../dotfiles/f/", std::nullopt, ENOENT, ENOENT},
        {"loop", "loop", std::nullopt, ELOOP, ELOOP},
    };
    for (const auto mode : {files::LinkToNothing::Refuse, files::LinkToNothing::MakeItsFile}) {
        const bool make = mode == files::LinkToNothing::MakeItsFile;
        TempFolder temp;
        const fs::path real = fs::canonical(temp.path());
        fs::create_directories(temp / "dotfiles");
        fs::create_directories(temp / "settings");
        fs::create_directory_symlink("dotfiles", temp / "linked dotfiles");
        fs::create_symlink("../dotfiles/b", temp / "settings" / "hop");
        const auto spelt = [&](const Case& c) {
            const std::string names = c.names;
            return names.starts_with("<temp>") ? temp.path().string() + names.substr(6) : names;
        };
        for (const Case& c : cases) fs::create_symlink(spelt(c), temp / "settings" / c.link);
        for (const Case& c : cases) {
            const std::string which = std::string(c.link) + (make ? ", made" : ", refused");
            const fs::path link = temp / "settings" / c.link;
            const auto behind = files::missing_file_behind_link(link);
            EXPECT_EQ(behind, c.behind ? std::optional(real / *c.behind) : std::nullopt) << which;
            const auto error = files::replace_file(link, OLD, mode);
            const int expected = make ? c.made_error : c.refused_error;
            EXPECT_EQ(error ? error->code : 0, expected) << which << ": " << (error ? error->text : "");
            EXPECT_TRUE(fs::is_symlink(link)) << which;
            EXPECT_EQ(fs::read_symlink(link).string(), spelt(c)) << which;
            if (expected == 0) {
                EXPECT_EQ(test_support::read_bytes(link), OLD) << which;
                EXPECT_EQ(test_support::read_bytes(real / *c.behind), OLD) << which;
                EXPECT_EQ(files::missing_file_behind_link(link), std::nullopt) << which << ": it names a file now";
            }
        }
        // Nothing else was made: no temporary, no folder, no file for a refused link.
        std::vector<std::string> made = others(temp / "dotfiles", "");
        std::sort(made.begin(), made.end());
        const std::vector<std::string> expected_made = {"a", "b", "c", "d"};
        EXPECT_EQ(made, make ? expected_made : std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "gone")));
        EXPECT_EQ(others(temp / "settings", "").size(), std::size(cases) + 1) << "the links alone";
        EXPECT_TRUE(fs::is_symlink(temp / "settings" / "hop"));
    }
}

// Only a link that names nothing has a missing file behind it.
TEST(FileBehindLink, AMissingFileIsOnlyBehindALinkThatNamesNothing) {
    TempFolder temp;
    test_support::write_bytes(temp / "file", OLD);
    fs::create_symlink("file", temp / "to file");
    fs::create_symlink("nothing", temp / "dangling");
    const char* none[] = {"file", "to file", "missing", "missing/deeper"};
    for (const char* name : none) EXPECT_EQ(files::missing_file_behind_link(temp / name), std::nullopt) << name;
    EXPECT_EQ(files::missing_file_behind_link(temp / "dangling"), fs::canonical(temp.path()) / "nothing");
}

// On every kind of file system, also those that cannot rename without replacing (NFS) or
// link either: a file, a link or a folder goes under the first free name, whole.
TEST(MoveAside, TakesTheFirstFreeSiblingAndNeverReplacesOne) {
    for (const auto& file_system : test_support::FILE_SYSTEMS) {
        const test_support::PlayedFileSystem played(file_system);
        const std::string on = std::string(" on ") + file_system.name;
        TempFolder temp;
        const fs::path file = temp / "plugin.state";
        const std::vector<uint8_t> earlier = {'1'}, later = {'2'};
        test_support::write_bytes(temp / "plugin.state.unusable", earlier);
        test_support::write_bytes(file, later);
        const auto moved = files::move_aside(file, "unusable");
        ASSERT_TRUE(std::holds_alternative<fs::path>(moved)) << on;
        EXPECT_EQ(std::get<fs::path>(moved), temp / "plugin.state.unusable-2") << on;
        EXPECT_EQ(test_support::read_bytes(temp / "plugin.state.unusable"), earlier) << on;
        EXPECT_EQ(test_support::read_bytes(temp / "plugin.state.unusable-2"), later) << on;
        EXPECT_FALSE(fs::exists(file)) << on;

        // A link is moved itself; what it names stays where it is.
        test_support::write_bytes(temp / "elsewhere", OLD);
        fs::create_symlink(temp / "elsewhere", file);
        const auto link = files::move_aside(file, "unusable");
        ASSERT_TRUE(std::holds_alternative<fs::path>(link)) << on;
        EXPECT_TRUE(fs::is_symlink(std::get<fs::path>(link))) << on;
        EXPECT_EQ(test_support::read_bytes(temp / "elsewhere"), OLD) << on;

        // A folder goes whole, with what it holds.
        test_support::write_bytes(file / "inside", OLD);
        const auto folder = files::move_aside(file, "unusable");
        ASSERT_TRUE(std::holds_alternative<fs::path>(folder)) << on;
        EXPECT_EQ(test_support::read_bytes(std::get<fs::path>(folder) / "inside"), OLD) << on;
        EXPECT_FALSE(fs::exists(file)) << on;

        // Nothing there, or every name taken: the error, and nothing moved.
        const auto missing = files::move_aside(file, "unusable");
        ASSERT_TRUE(std::holds_alternative<files::Error>(missing)) << on;
        EXPECT_EQ(std::get<files::Error>(missing).code, ENOENT) << on;
        test_support::write_bytes(file, later);
        for (int n = 5; n <= files::MAX_ASIDE_NAMES; ++n)
            test_support::write_bytes(temp / fmt::format("plugin.state.unusable-{}", n), earlier);
        const auto full = files::move_aside(file, "unusable");
        ASSERT_TRUE(std::holds_alternative<files::Error>(full)) << on;
        EXPECT_EQ(std::get<files::Error>(full).code, EEXIST) << on;
        EXPECT_EQ(test_support::read_bytes(file), later) << on;
        EXPECT_EQ(others(temp.path(), "plugin.state").size(), size_t(files::MAX_ASIDE_NAMES) + 1) << on;
    }
}

}  // namespace

namespace {

// Every kind of place a write may be pointed at, through the one rule: a file is replaced
// (keeping mode and owner), a link's file is written and the link kept, a FIFO, a device
// and a pipe on standard output get the bytes straight, a folder is refused.
class WriteTo : public ::testing::TestWithParam<test_support::Place> {};

// A writer that would make the file of a link that names nothing treats every other place
// alike (that link has a test of its own).
TEST_P(WriteTo, APlaceGetsTheBytesOrIsRefusedAndStaysWhatItWas) {
    for (const auto mode : {files::LinkToNothing::Refuse, files::LinkToNothing::MakeItsFile}) {
        if (mode == files::LinkToNothing::MakeItsFile && GetParam() == test_support::Place::DanglingLink) continue;
        const char* which = mode == files::LinkToNothing::Refuse ? "refusing" : "making";
        test_support::OutputPlace place(GetParam());
        if (place.unavailable()) GTEST_SKIP() << *place.unavailable();
        // More than a pipe holds, in several buffers' worth.
        const auto bytes = counting(300000);
        std::optional<files::Error> error;
        place.write([&] { error = files::replace_file(place.path(), bytes, mode); });
        if (place.refusal() != 0) {
            ASSERT_TRUE(error) << which;
            EXPECT_EQ(error->code, place.refusal()) << which << ": " << error->text;
        } else {
            EXPECT_FALSE(error) << which << ": " << error->text;
        }
        for (const auto& fault : place.faults(bytes)) ADD_FAILURE() << which << ": " << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, WriteTo, ::testing::ValuesIn(test_support::ALL_PLACES),
                         [](const auto& info) { return test_support::place_name(info.param); });

// A stream cannot take back what it was given: write_at is refused there, and a writer
// dropped half way leaves a FIFO a FIFO.
TEST(AtomicWriter, AStreamRefusesToPatchWhatItAlreadySent) {
    test_support::OutputPlace place(test_support::Place::Fifo);
    std::optional<files::Error> patched;
    place.write([&] {
        auto begun = files::AtomicWriter::begin(place.path());
        auto& writer = std::get<files::AtomicWriter>(begun);
        EXPECT_TRUE(writer.temporary().empty());
        EXPECT_FALSE(writer.write(OLD));
        patched = writer.write_at(0, OLD);
    });
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->code, ESPIPE);
    for (const auto& fault : place.faults(OLD)) ADD_FAILURE() << fault;
}

}  // namespace
