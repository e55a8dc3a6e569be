// The temporaries beside a file being replaced: ".<name>.<process id>-<counter>.saving",
// created exclusively without following links, unique to the writer (process and counter),
// so writers in several processes never touch each other's temporaries.
//
// A killed writer leaves at most a stray temporary beside its target, which a later
// replacement of that same file, or a listing of our own files in that folder, removes once
// it is clearly abandoned: a file that merely looks like one of ours is never touched unless
// it is named after the file being written (or, at a listing, after a file of the kind
// listed). A process lists a folder for such leftovers at its first write there and again only
// once that listing is an hour old or a new command starts; each write in between removes what
// the listing found of its own file, so writing many files into one folder costs one listing,
// not one per file. Every call may come from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>
#include <variant>

#include "norve/utils/file_error.hpp"
#include "norve/utils/interruption.hpp"

namespace norve_utils::files {

// Creates the temporary sibling of target: exclusively and without following a link, so
// nothing planted at the name is opened or replaced; a taken name gives way to the next.
// Its permission bits (before the umask) are `mode`. Until its owner renames it into place or
// removes it and then ends its slot, a quit signal removes it (interruption.hpp).
struct Temporary {
    std::filesystem::path path;
    int fd = -1;
    interruption::Slot slot = interruption::NO_SLOT;
};
std::variant<Temporary, Error> create_temporary(const std::filesystem::path& target, mode_t mode);

// Removes the stale temporaries that killed writers left of the file at target, listing its
// folder only when no listing of the last hour is remembered.
void remove_stale_temporaries_of(const std::filesystem::path& target);

// Removes from the folder the temporaries that killed writers left of files whose names end
// in `extension`, once they are old enough to belong to no live writer; nothing else there is
// touched, whatever its name. AtomicWriter does this for the one file it replaces; a listing
// of our own files (presets) does it for their extension, so that a folder nobody writes in
// again is cleaned as well. A folder that cannot be listed is left alone.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view extension);

// Forgets what the writers remember of folders' listings for leftovers (see the top), so that
// the next write into each folder lists it afresh. A command calls it as it starts: what one
// command found in a folder does not outlive it where several commands run in one process.
void forget_folder_listings();

}  // namespace norve_utils::files
