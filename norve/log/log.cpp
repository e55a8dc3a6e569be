/*
 * Holds the process logger and the maximum level in two separate atomics; a record is tested
 * against the level first, and the logger pointer is loaded only when it is submitted.
 */
#include "norve/log/log.hpp"

#include "norve/core/audio_thread.hpp"

namespace norve_log {

namespace {
std::atomic<Logger*> process_logger{nullptr};
std::atomic<uint8_t> maximum{static_cast<uint8_t>(LevelFilter::off)};
}  // namespace

std::string_view level_name(Level level) {
    // Levels start at 1, so slot 0 is an empty filler.
    static constexpr std::string_view names[] = {"", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
    const auto index = static_cast<size_t>(level);
    return index < std::size(names) ? names[index] : "";
}

bool install(Logger& logger) {
    Logger* none = nullptr;
    // Succeeds only from null, so of two racing installs one wins; the release pairs with the
    // acquire in installed().
    return process_logger.compare_exchange_strong(none, &logger, std::memory_order_acq_rel);
}

void uninstall(Logger& logger) {
    Logger* expected = &logger;
    // A logger that install refused changes nothing here, not even the level.
    if (process_logger.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        maximum.store(static_cast<uint8_t>(LevelFilter::off), std::memory_order_relaxed);
}

Logger* installed() { return process_logger.load(std::memory_order_acquire); }

void set_max_level(LevelFilter filter) { maximum.store(static_cast<uint8_t>(filter), std::memory_order_relaxed); }

LevelFilter max_level() { return static_cast<LevelFilter>(maximum.load(std::memory_order_relaxed)); }

bool would_log(Level level) noexcept {
    // With the maximum at info (3), warn (2) passes and debug (4) does not.
    return static_cast<uint8_t>(level) <= maximum.load(std::memory_order_relaxed) && !norve_core::audio_thread::current();
}

void submit(Level level, std::string_view target, std::string_view message) {
    // Repeated for callers that skip would_log; the level is not checked again.
    if (norve_core::audio_thread::current()) return;
    if (Logger* logger = installed()) logger->log(Record{level, target, message});
}

}  // namespace norve_log
