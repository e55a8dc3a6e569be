/*
 * Gathers stream output into one string per thread through overflow and xsputn, which both end in
 * put, and passes each string to the wrapped stream and the log when its newline arrives, all
 * under one mutex.
 */
#include "norve/standalone/logged_lines.hpp"

#include "norve/log/log.hpp"

namespace norve_standalone {

LoggedLines::~LoggedLines() {
    std::lock_guard guard(lock_);
    for (auto& [thread, line] : lines_) write_locked(line);
    out_.flush();
}

int LoggedLines::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    put(&ch, 1);
    return c;
}

std::streamsize LoggedLines::xsputn(const char* text, std::streamsize n) {
    put(text, n);
    return n;
}

int LoggedLines::sync() {
    std::lock_guard guard(lock_);
    out_.flush();
    return 0;
}

void LoggedLines::put(const char* text, std::streamsize n) {
    std::lock_guard guard(lock_);
    const auto here = lines_.try_emplace(std::this_thread::get_id()).first;
    std::string& line = here->second;
    for (std::streamsize i = 0; i < n; ++i) {
        line.push_back(text[i]);
        if (text[i] == '\n') write_locked(line);
    }
    // A finished line leaves an empty string, so its entry is dropped and the map keeps just the
    // threads with an open line.
    if (line.empty()) lines_.erase(here);
}

void LoggedLines::write_locked(std::string& line) {
    if (line.empty()) return;
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    const bool whole = line.back() == '\n';
    // The log gets the line without its newline.
    NORVE_WARN(target_, "{}", std::string_view(line).substr(0, line.size() - (whole ? 1 : 0)));
    line.clear();
}

}  // namespace norve_standalone
