// Renaming without replacing: one call where the file system has it (renameat2's
// RENAME_NOREPLACE). NFS and FUSE file systems without it get the same exclusivity from a hard
// link under the new name, which fails when the name is taken, and then the removal of the old
// name; where nothing can be linked, from claiming the new name with an empty file (or folder)
// created exclusively, which a rename then replaces. create_new_file and move_aside rest on it.
#pragma once

#include <filesystem>
#include <string_view>
#include <variant>

#include "norve/utils/file_error.hpp"

namespace norve_utils::files {

// Renames whatever is at `from` (a link is moved, never followed) to `to` only when nothing
// exists at `to`, not even a link that names nothing: 0, or the error (EEXIST when the name
// is taken). Where the file system lacks renameat2's RENAME_NOREPLACE, the object is linked
// under the new name, which fails as the flag does when the name is taken, and its old name
// is removed then. Where it cannot be linked either, the new name is claimed first by an
// empty object of the same kind created exclusively, which a plain rename then replaces: of
// racing callers still exactly one wins, but a reader may see the empty claim for a moment,
// and a caller killed between the two leaves it behind.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames whatever is at path (a link is moved, never followed) to the first sibling name
// "<name>.<label>", "<name>.<label>-2", "<name>.<label>-3", ... under which nothing exists,
// never replacing anything: a file that cannot be used is kept for the user to look at. The
// new path, or the operating system's error (EEXIST once MAX_ASIDE_NAMES names are taken).
inline constexpr int MAX_ASIDE_NAMES = 100;
std::variant<std::filesystem::path, Error> move_aside(const std::filesystem::path& path, std::string_view label);

}  // namespace norve_utils::files
