// The quit signals' clean-up on its own: a forked child arms it, opens writers on a threads
// of its own, makes folders and starts a child process, then a quit signal arrives. The
// child must end by that signal with its line on standard error, its temporaries and the
// folders it made and left empty gone, a folder holding a finished file kept, the earlier
// file as it was, and its own child ended.
#include "norve/utils/interruption.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "norve/utils/files.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = norve_utils::files;
namespace interruption = norve_utils::interruption;

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Interruption, AQuitSignalRemovesWhatIsInProgressAndEndsByTheSignal) {
    struct Case {
        int signal;
        const char* name;
    };
    constexpr Case cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        test_support::TempFolder dir;
        test_support::write_text(dir / "kept.txt", "earlier");
        int error_pipe[2];
        ASSERT_EQ(::pipe(error_pipe), 0);
        int sleeper_pipe[2];
        ASSERT_EQ(::pipe(sleeper_pipe), 0);
        const auto run = test_support::in_child([&]() -> std::string {
            ::dup2(error_pipe[1], STDERR_FILENO);
            signal(c.signal, SIG_DFL);
            interruption::arm("stopped by ", ".");
            if (files::create_folders(dir / "new/empty")) return "no folders";
            if (files::create_folders(dir / "new/filled")) return "no folders";
            if (files::replace_file(dir / "new/filled/done.txt", bytes_of("whole"))) return "no finished file";
            auto replacing = files::AtomicWriter::begin(dir / "kept.txt");
            if (!std::holds_alternative<files::AtomicWriter>(replacing)) return "no writer";
            (void)std::get<files::AtomicWriter>(replacing).write(bytes_of("half of the new"));
            // A writer on another thread, still open when the signal comes.
            std::optional<files::AtomicWriter> other;
            std::thread([&] { other.emplace(std::get<files::AtomicWriter>(files::AtomicWriter::begin(dir / "other.txt"))); })
                .join();
            const pid_t sleeper = ::fork();
            if (sleeper == 0) {
                ::execlp("sleep", "sleep", "600", nullptr);
                ::_exit(127);
            }
            (void)!::write(sleeper_pipe[1], &sleeper, sizeof sleeper);
            interruption::begin_child(sleeper);
            ::raise(c.signal);
            return "lived on";
        });
        ::close(error_pipe[1]);
        ::close(sleeper_pipe[1]);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << c.name << ": " << test_support::status_text(run.status) << " " << run.text;
        EXPECT_EQ(WTERMSIG(run.status), c.signal) << c.name;
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = ::read(error_pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
        ::close(error_pipe[0]);
        EXPECT_EQ(said, std::string("stopped by ") + c.name + ".\n");
        EXPECT_EQ(test_support::names_in(dir.path()), (std::vector<std::string>{"kept.txt", "new"})) << c.name;
        EXPECT_EQ(test_support::names_in(dir / "new"), std::vector<std::string>{"filled"}) << c.name;
        EXPECT_EQ(test_support::read_text(dir / "kept.txt"), "earlier");
        EXPECT_EQ(test_support::read_text(dir / "new/filled/done.txt"), "whole");
        pid_t sleeper = -1;
        ASSERT_EQ(::read(sleeper_pipe[0], &sleeper, sizeof sleeper), ssize_t(sizeof sleeper));
        ::close(sleeper_pipe[0]);
        // Ended and collected by the child before it ended: no such process any more.
        EXPECT_NE(::kill(sleeper, 0), 0) << c.name;
    }
}

}  // namespace
