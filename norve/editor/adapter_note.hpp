// The graphics adapter the editor host draws with, as a one-line note for support reports.
// The editor host records the adapter when it has created its device; the note stays for
// the rest of the process (the latest recording wins). Any thread.
#pragma once

#include <optional>
#include <string>

namespace norve_editor {

struct Adapter {
    std::string name;         // "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string backend;      // "OpenGL"
    std::string device_type;  // "integrated", "discrete", "cpu", ...
    std::string driver;       // driver name, may be empty
    std::string driver_info;  // driver details, may be empty
    bool operator==(const Adapter&) const = default;
};

void record_adapter(const Adapter& adapter);
std::optional<Adapter> recorded_adapter();

// "{name} ({backend}, {device type})", then ", driver " and the non-empty driver name and
// details joined by a blank when there are any; "none (see the log)" without an adapter.
std::string adapter_note(const std::optional<Adapter>& adapter);

}  // namespace norve_editor
