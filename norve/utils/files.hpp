// File helpers shared by everything that reads or writes settings, presets and tool output.
//
// Reads open regular files only (a folder, FIFO or device is refused without blocking) and
// check the size before reading. Every file we write goes through the atomic writer; its
// parts have a file each, all included here so that a user of files needs this one header:
// - file_error.hpp: what a refusal carries (the operating system's text and errno);
// - atomic_writer.hpp: where a write to a path lands and how a file is replaced;
// - temporaries.hpp: the temporaries beside a file being replaced, and stale ones removed;
// - renaming.hpp: renaming without replacing, on file systems that lack it too;
// - links.hpp: following symbolic links as the writers follow them;
// - descriptor_names.hpp: the paths that name the program's own open descriptors;
// - interruption.hpp: what a quit signal removes of the writers' work in progress.
// Errors come back as the operating system's text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norve/utils/atomic_writer.hpp"
#include "norve/utils/descriptor_names.hpp"
#include "norve/utils/file_error.hpp"
#include "norve/utils/links.hpp"
#include "norve/utils/renaming.hpp"
#include "norve/utils/interruption.hpp"
#include "norve/utils/temporaries.hpp"

namespace norve_utils::files {

// The whole file, when it is a regular file of at most max_size bytes. A symbolic link is
// followed: what it names is read, as every writer here writes through it.
std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size);

// Appends bytes to the file, creating it (mode 0666 before the umask) when missing; a link at
// path is refused, never followed. The bytes go in one write where the system takes them
// whole, so appends of several processes to one file do not mix within a call.
std::optional<Error> append_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Creates the folder and every missing parent with mode 0777 (before the umask).
std::optional<Error> create_folders(const std::filesystem::path& folder);

// When folder is a component-wise prefix of path (or equal to it): the rest of path,
// which is empty for equal paths. Empty components (a trailing "/") are not counted.
std::optional<std::filesystem::path> rest_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder);
// Component-wise equality ("a/b/" equals "a/b").
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a folder can be listed: none, or the system's reason (it is missing, is no
// folder, may not be read). An empty folder can.
std::optional<Error> folder_unlistable(const std::filesystem::path& folder);

// Writes all the bytes to the descriptor, retrying interrupted and partial writes; false with
// errno set when the system refuses (EIO for a write that takes nothing).
bool write_all(int fd, std::span<const uint8_t> bytes);

// Makes a rename in the folder durable; a folder that cannot be opened or synced is no
// error, the file's own contents are already on the disk.
void sync_folder(const std::filesystem::path& folder);

}  // namespace norve_utils::files
