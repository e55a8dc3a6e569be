/*
 * Keeps the process's format in one relaxed atomic that any thread may read or set; format_word
 * indexes its table by enumerator value, so both orders must match.
 */
#include "maintenance/deliverable.hpp"

#include <atomic>

namespace deliverable {

namespace {
std::atomic<Format> process_format{Format::vst3};
}  // namespace

std::string_view format_word(Format format) {
    static constexpr std::string_view words[] = {"VST3", "AU", "Standalone"};
    return words[static_cast<size_t>(format)];
}

Format current() { return process_format.load(std::memory_order_relaxed); }
void set_current(Format format) { process_format.store(format, std::memory_order_relaxed); }

}  // namespace deliverable
