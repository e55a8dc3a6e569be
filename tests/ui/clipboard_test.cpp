// "Copy diagnostics" puts the report on the CLIPBOARD of a real editor window, where
// another client (xclip) reads it while the window answers.
#include "support/deadline.hpp"
#include "support/editor_harness.hpp"
#include "support/exit_code.hpp"
#include "support/x_display.hpp"

#include "norve/editor/window_clipboard.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Sends the copy action through an editor harness whose clipboard forwards to a real X window,
// then spawns xclip to paste the text into a pipe. Because xclip waits for that same window to
// answer, one loop polls the window, empties the pipe and checks whether the child has ended. The
// text that came through the pipe must equal the text recorded on its way to the window.
extern char** environ;

namespace {

struct Recorded final : norve_editor::Clipboard {
    norve_editor::WindowClipboard window;
    std::string last;
    explicit Recorded(norve_editor::Window& w) : window(w) {}
    void put(std::string text) override {
        // Copied before the move below, which may leave text empty.
        last = text;
        window.put(std::move(text));
    }
};

TEST(EditorClipboard, CopyDiagnosticsIsServedFromTheEditorWindow) {
    REQUIRE_X_DISPLAY();
    if (access("/usr/bin/xclip", X_OK) != 0) GTEST_SKIP() << "xclip is missing: run scripts/install-deps.sh";
    std::string error;
    std::unique_ptr<norve_editor::Window> window = norve_editor::Window::open({"clipboard", 32, 32, 0}, error);
    ASSERT_NE(window, nullptr) << error;

    test_support::EditorHarness h;
    h.ui().services.clipboard = nullptr;  // the window's clipboard, as in the plug-in
    auto clipboard = std::make_shared<Recorded>(*window);
    h.context.clipboard = clipboard;
    h.send(ui::message::CopyDiagnostics{});
    ASSERT_FALSE(clipboard->last.empty());
    EXPECT_TRUE(h.ui().copied);

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 has no close-on-exec flag, so stdout survives the exec while the
    // pipe's original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {"xclip", "-o", "-selection", "clipboard", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/usr/bin/xclip", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // A blocking read would stop this thread while xclip waits for the window, which would then
    // never be polled again.
    fcntl(out[0], F_SETFL, O_NONBLOCK);

    std::string read_back;
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) read_back.append(buffer, static_cast<size_t>(n));
    };
    int status = -1;
    const bool ended = test_support::wait_until("xclip to read the clipboard back", [&] {
        window->poll();  // answers the selection request
        drain();
        // WNOHANG gives 0 while the child runs; once it returns the pid the child is reaped, so
        // the kill below is for a timeout only.
        return waitpid(child, &status, WNOHANG) == child;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(5));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // xclip may have written between the loop's last drain and its exit.
    drain();
    close(out[0]);
    ASSERT_TRUE(ended);
    EXPECT_EQ(test_support::exit_code(status), 0);
    EXPECT_EQ(read_back, clipboard->last);
}

}  // namespace
