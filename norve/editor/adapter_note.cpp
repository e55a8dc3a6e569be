/*
 * Holds the process's one adapter record behind a mutex and formats a record as text; readers get
 * a copy, so formatting needs no lock.
 */
#include "norve/editor/adapter_note.hpp"

#include <mutex>

#include <fmt/format.h>

namespace norve_editor {

namespace {
std::mutex lock;
std::optional<Adapter>& slot() {
    static std::optional<Adapter> adapter;
    return adapter;
}
}  // namespace

void record_adapter(const Adapter& adapter) {
    const std::lock_guard guard(lock);
    slot() = adapter;
}

std::optional<Adapter> recorded_adapter() {
    const std::lock_guard guard(lock);
    return slot();
}

std::string adapter_note(const std::optional<Adapter>& adapter) {
    if (!adapter) return "none (see the log)";
    std::string note = fmt::format("{} ({}, {})", adapter->name, adapter->backend, adapter->device_type);
    std::string driver;
    // The blank goes in only once something precedes it: an empty driver with details "4.5" gives
    // ", driver 4.5".
    for (const std::string* part : {&adapter->driver, &adapter->driver_info}) {
        if (part->empty()) continue;
        if (!driver.empty()) driver += ' ';
        driver += *part;
    }
    if (!driver.empty()) note += ", driver " + driver;
    return note;
}

}  // namespace norve_editor
