// The program's own open descriptors by the names a path may give them: "-" (standard
// output, as command lines spell it), /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
// /proc/<our id>/fd/N, or a link that leads to one of them. A write to such a path goes
// through the descriptor from where it stands (atomic_writer.hpp), and tools keep their
// messages out of a stream their output goes to.
#pragma once

#include <filesystem>
#include <optional>

namespace norve_utils::files {

// The program's own open descriptor that a path names: "-" (standard output, as command
// lines spell it), /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/<our id>/fd/N,
// or a link that leads to one of them. Whether N is open is not checked.
std::optional<int> named_descriptor(const std::filesystem::path& path);

// Whether bytes written to the path by AtomicWriter land in the file that the descriptor has
// open (a named descriptor or a stream path that is the same pipe, device or file). Tools
// use it to keep their messages out of a stream their output goes to.
bool writes_into(const std::filesystem::path& path, int descriptor);

}  // namespace norve_utils::files
