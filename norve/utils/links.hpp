// Following symbolic links the way the writers do: step by step, a relative link read from
// its own folder, at most as many steps as the system itself follows. What a link (or a chain
// of them) leads to decides what a write through it replaces or makes (atomic_writer.hpp).
#pragma once

#include <filesystem>
#include <optional>

namespace norve_utils::files {

// Links followed before giving up, as the system's own limit.
inline constexpr int MAX_LINK_HOPS = 40;

// The path the link at `at` names, usable from here (a relative link is read from the link's
// own folder); none when `at` is no link.
std::optional<std::filesystem::path> link_step(const std::filesystem::path& at);

// When path is a symbolic link (or a chain of them) that names a regular file: that file,
// every link resolved as AtomicWriter resolves the one it writes through. None for anything
// else (no link, a link to a folder, a device or nothing): for a user's settings file linked
// into place, what stands behind the link is the file to replace or move aside.
std::optional<std::filesystem::path> file_behind_link(const std::filesystem::path& path);

// When path is a symbolic link (or a chain of them) that names nothing: the file the last
// link names, which a write with LinkToNothing::MakeItsFile makes, its folder named with
// every link resolved when that folder exists. A write through the link that fails is about
// this file, and its message names it: "No such file or directory" about the link itself
// would send the user looking for a link that is there. None for anything else (no link, a
// link to something, a loop, a link whose last step names a folder, such as "x/" or "..").
std::optional<std::filesystem::path> missing_file_behind_link(const std::filesystem::path& path);

}  // namespace norve_utils::files
