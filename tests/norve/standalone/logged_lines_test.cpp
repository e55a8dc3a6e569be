// The host's standard error writes every line whole, in one write, however the line was put
// together and whichever threads write at once.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "norve/standalone/logged_lines.hpp"

namespace {

// Standard error as the test sees it: every write that reached it, apart.
class Writes : public std::streambuf {
public:
    std::vector<std::string> taken() {
        std::lock_guard guard(lock_);
        return writes_;
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        std::lock_guard guard(lock_);
        writes_.emplace_back(text, size_t(n));
        return n;
    }
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = char(c);
        return int(xsputn(&ch, 1));
    }

private:
    std::mutex lock_;
    std::vector<std::string> writes_;
};

TEST(StandaloneLoggedLines, EachLineIsOneWriteWhateverWritesAtOnce) {
    constexpr int LINES = 500;
    Writes writes;
    std::ostream out(&writes);
    {
        norve_standalone::LoggedLines lines(out, "standalone test");
        std::ostream err(&lines);
        // As the device-list thread tells a device that went away and the main thread a save
        // that failed: each line in several pieces.
        const auto tell = [&](const char* who) {
            for (int i = 0; i < LINES; ++i) err << "norve: the " << who << ' ' << i << " went away" << '\n';
        };
        std::thread devices(tell, "input device");
        tell("settings file");
        devices.join();
        err << "a line left without its end";
    }
    const auto taken = writes.taken();
    ASSERT_EQ(taken.size(), size_t(2 * LINES + 1));
    int input = 0, settings = 0;
    for (const std::string& write : taken) {
        if (write == fmt::format("norve: the input device {} went away\n", input)) ++input;
        else if (write == fmt::format("norve: the settings file {} went away\n", settings)) ++settings;
        else EXPECT_EQ(write, "a line left without its end");
    }
    EXPECT_EQ(input, LINES);
    EXPECT_EQ(settings, LINES);
}

}  // namespace
