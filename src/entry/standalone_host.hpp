// The seam between the standalone program and its host module
// (quorva-amp-pro-standalone-host.so, next to the program): the module's one export runs the
// standalone host on the program's arguments (without the program's name) and returns the
// exit status. The program loads the module only to start the host.
#pragma once

namespace standalone_host {
inline constexpr const char* MODULE_FILE = "quorva-amp-pro-standalone-host.so";
inline constexpr const char* ENTRY_NAME = "quorva_standalone_host";
using Entry = int (*)(int argc, const char* const* argv);
}  // namespace standalone_host

extern "C" int quorva_standalone_host(int argc, const char* const* argv);
