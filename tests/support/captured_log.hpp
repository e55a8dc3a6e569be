// A process logger for tests that checks what code reports through the logging facade:
// installed on first use (the facade keeps one logger per process, at the information
// level), it keeps every record as one "LEVEL target: message" line.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "norve/log/log.hpp"

namespace test_support {

class CapturedLog final : public norve_log::Logger {
public:
    bool enabled(norve_log::Level, std::string_view) const override { return true; }
    void log(const norve_log::Record& r) override {
        std::lock_guard guard(lock_);
        lines_.push_back(fmt::format("{} {}: {}", norve_log::level_name(r.level), r.target, r.message));
    }
    void flush() override {}
    // The lines since the last take.
    std::vector<std::string> take() {
        std::lock_guard guard(lock_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// The process's captured log; nothing is captured when another logger came first.
inline CapturedLog& captured_log() {
    static CapturedLog* log = [] {
        auto* created = new CapturedLog();  // never destroyed, as the facade requires
        if (norve_log::install(*created)) norve_log::set_max_level(norve_log::LevelFilter::info);
        return created;
    }();
    return *log;
}

}  // namespace test_support
