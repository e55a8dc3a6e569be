// The logging facade: every component reports through it, and the process decides once
// where the records go.
//
// A record is a level, a target and a message. The target names the reporting component by
// its module path: the framework's editor host reports as "norve_editor" (its window
// lifecycle as "norve_editor::window"), its windows as "norve_window", the GPU layer as
// "norve_gpu" and its shader translator as "norve_gpu_shader"; the product as
// "quorva_amp_pro" or below it ("quorva_amp_pro::presets").
//
// One logger per process: install() takes the first one offered and refuses every later
// one. One atomic maximum level, "off" until someone sets it: the NORVE_* macros compare
// against it before they evaluate their arguments or format anything, so a record above it
// costs one relaxed load. A record made on a thread that the shell marks as the audio
// thread (norve/core/audio_thread.hpp) is dropped by that same test, before any
// formatting, lock or allocation: the audio thread never logs.
//
// Threads: any. The installed logger must accept records from every thread and lives
// until the process ends, or until the module that installed it takes it back as it is
// unloaded (uninstall); records made after that find no logger and are dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace norve_log {

// Most severe first; a maximum level lets through every level at or before it.
enum class Level : uint8_t { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };
enum class LevelFilter : uint8_t { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Makes logger the process logger. False, changing nothing, when one is installed already.
bool install(Logger& logger);
// Takes logger back when it is the process logger, and the maximum level to "off"; nothing
// otherwise. For a module about to destroy the logger it installed.
void uninstall(Logger& logger);
Logger* installed();

void set_max_level(LevelFilter filter);
LevelFilter max_level();

// Whether a record of this level made on the calling thread would reach the logger's
// filter at all: at most the maximum level, and not on the audio thread.
bool would_log(Level level) noexcept;

// Hands one formatted record to the process logger (after the would_log test).
void submit(Level level, std::string_view target, std::string_view message);

}  // namespace norve_log

// The arguments after the target are a format string and its values; they are evaluated
// only when the record would be logged.
#define NORVE_LOG(level, target, ...)                                                \
    do {                                                                             \
        if (::norve_log::would_log(level))                                           \
            ::norve_log::submit(level, target, ::fmt::format(__VA_ARGS__));          \
    } while (false)
#define NORVE_ERROR(target, ...) NORVE_LOG(::norve_log::Level::error, target, __VA_ARGS__)
#define NORVE_WARN(target, ...) NORVE_LOG(::norve_log::Level::warn, target, __VA_ARGS__)
#define NORVE_INFO(target, ...) NORVE_LOG(::norve_log::Level::info, target, __VA_ARGS__)
#define NORVE_DEBUG(target, ...) NORVE_LOG(::norve_log::Level::debug, target, __VA_ARGS__)
#define NORVE_TRACE(target, ...) NORVE_LOG(::norve_log::Level::trace, target, __VA_ARGS__)
