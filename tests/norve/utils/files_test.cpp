// The atomic writer: a replacement written in pieces reaches the target whole or not at
// all, whatever stops it (a write error, a file size limit, a kill, an unwanted rename).
#include "norve/utils/files.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <numeric>

#include "support/temp_folder.hpp"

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
// default); SelfKill has the child kill itself half way through, with no limit.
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
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(AtomicWriter, AFailedOrKilledWriterLeavesTheOldFileWhole) {
    struct Case {
        Stop stop;
        int signal;       // 0: the child exits
        bool temporary_removed;
    };
    const Case cases[] = {
        {Stop::SizeLimitError, 0, true},
        {Stop::SizeLimitKill, SIGXFSZ, false},
        {Stop::SelfKill, SIGKILL, false},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        const fs::path target = temp / "out.wav";
        test_support::write_bytes(target, OLD);
        const int status = write_in_child(target, c.stop);
        if (c.signal == 0) {
            ASSERT_TRUE(WIFEXITED(status)) << int(c.stop);
            EXPECT_EQ(WEXITSTATUS(status), 3) << int(c.stop);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << int(c.stop);
            EXPECT_EQ(WTERMSIG(status), c.signal) << int(c.stop);
        }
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

TEST(AtomicWriter, AFixedTemporaryNameReplacesAStaleFileButNeverFollowsALink) {
    TempFolder temp;
    const fs::path victim = temp / "victim";
    test_support::write_bytes(victim, OLD);
    // A killed writer's leftover is taken over.
    test_support::write_bytes(temp / ".a.saving", OLD);
    ASSERT_FALSE(files::replace_file(temp / "a", counting(10), ".a.saving"));
    EXPECT_EQ(test_support::read_bytes(temp / "a"), counting(10));
    EXPECT_FALSE(fs::exists(temp / ".a.saving"));
    // A link planted there makes the write fail without touching what it points to.
    fs::create_symlink(victim, temp / ".b.saving");
    const auto error = files::replace_file(temp / "b", counting(10), ".b.saving");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "File exists");
    EXPECT_EQ(test_support::read_bytes(victim), OLD);
    EXPECT_FALSE(fs::exists(temp / "b"));
}

TEST(AtomicWriter, ATargetWithALongNameStillGetsATemporarySibling) {
    TempFolder temp;
    const fs::path target = temp / std::string(250, 'n');
    ASSERT_FALSE(files::replace_file(target, counting(10)));
    EXPECT_EQ(test_support::read_bytes(target), counting(10));
}

}  // namespace
