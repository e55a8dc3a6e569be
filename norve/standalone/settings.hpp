// The standalone host's remembered choices, "standalone.cfg": one "name=value" line per
// remembered option (devices, channel counts, rate, buffer, input route, MIDI input), in
// the per-user settings folder of the application. The file is ours alone, so its format
// is the options' own spelling and nothing else.
//
// Reading never stops the program: a missing file is simply no choices; a file that is
// not a regular file (a FIFO, a folder), is larger than MAX_BYTES or is not UTF-8 gives no
// choices and a warning; a line that does not parse is skipped with a warning and the other
// lines still count. Saving writes a temporary sibling and renames it over the file, so the
// old file survives any failure. A symbolic link (a dotfile manager keeps the file
// elsewhere) is read and written through: the file it names is the one read and replaced,
// and the link stays. A link that names nothing (made before the file was) is nothing
// remembered, and a save makes the file it names, as a shell's ">" does, when that file's
// folder exists. Main thread (or the device thread that owns the choices); these calls
// block on the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "norve/standalone/options.hpp"

namespace norve_standalone::settings {

inline constexpr std::string_view FILE_NAME = "standalone.cfg";
// A handful of lines; anything larger is not one of ours.
inline constexpr uint64_t MAX_BYTES = 64 * 1024;

// The application's settings folder in the per-user data folder (the design's "Library",
// norve/utils/user_folders.hpp): "Application Support", then the maker and the application
// name made safe as file names. None without a data folder or with a name that is empty
// once made safe.
std::optional<std::filesystem::path> folder(const std::optional<std::filesystem::path>& data_folder,
                                            std::string_view maker, std::string_view application);

struct Loaded {
    Options options;                     // only the remembered fields, where the file had them
    std::optional<std::string> warning;  // one line for standard error, when something was wrong
    bool operator==(const Loaded&) const = default;
};

Loaded parse(std::string_view text, std::string_view shown_path);
Loaded load(const std::filesystem::path& file);

// The remembered fields of options, written through a temporary sibling and a rename;
// the folder is created when missing. On failure, one "norve:" line for standard error
// with the operating system's reason, naming the file that could not be written (behind a
// link that names nothing, the file it names).
std::optional<std::string> save(const std::filesystem::path& file, const Options& options);

}  // namespace norve_standalone::settings
