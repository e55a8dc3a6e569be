// The host's standard error, line by line: every line is written whole, in one write, and is
// also written to the log as a warning (the devices that are missing, the JACK server's rate
// and buffer that replace the asked ones, the settings that cannot be saved are what a
// diagnostics report should show later).
//
// Several threads write to it: the device-list thread tells a device that went away while the
// main thread tells a save that failed. Each keeps its line to itself until the line's end
// comes, so two lines never mix, however each is put together (`err << a << b << '\n'` is
// three writes to the stream). What a thread left without a line's end is written when this
// goes.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>

namespace norve_standalone {

class LoggedLines : public std::streambuf {
public:
    // Writes to `out`, logs under `target`; both must outlive this.
    LoggedLines(std::ostream& out, std::string_view target) : out_(out), target_(target) {}
    ~LoggedLines() override;
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize n) override;
    int sync() override;

private:
    void put(const char* text, std::streamsize n);
    void write_locked(std::string& line);

    std::ostream& out_;
    std::string_view target_;
    std::mutex lock_;
    std::map<std::thread::id, std::string> lines_;  // each thread's line so far
};

}  // namespace norve_standalone
