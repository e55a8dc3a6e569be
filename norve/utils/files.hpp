// File helpers shared by everything that reads or writes settings, presets and tool output.
//
// Reads open regular files only (a folder, FIFO or device is refused without blocking)
// and check the size before reading. Every file we write goes through AtomicWriter, which
// writes where the path points and only there, by one rule decided before a byte is
// written:
// - a path that names one of the program's own open descriptors ("-" for standard output,
//   /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link that leads to one) is
//   written through that descriptor from where it stands: an append redirect appends, a
//   file opened with ">" takes the bytes at its current offset, a pipe gets them in order.
//   What is behind it is never replaced, renamed over or reopened;
// - a regular file, new or existing, is replaced atomically: the bytes go to a temporary
//   sibling, created exclusively without following links, flushed to the disk and renamed
//   over the file. A replaced file keeps its permission bits (a private 0600 file stays
//   private) and, where the system lets us, its owner and group; its temporary is created
//   for its owner alone and given those only then. Where the system does not let us (a
//   user may give a file only a group they are in, and only root gives a file away), the
//   new file stays the writer's own and the bits that would open it to others are cut: the
//   others get no more than the old group or owner who now count among them had, and a
//   group that is not the old one no more than the others. So the new contents are never
//   open to more people than the old file was (a new file's temporary is made as any new
//   file: 0666 less the umask);
// - a symbolic link is followed, and the file it names is the one replaced: the link stays
//   a link. A link that names nothing is refused (ENOENT), as a copy refuses it: the file
//   it would make could lie wherever the link points, which is not what the path named.
//   A writer of a user's own file, which a dotfile manager links into place before the
//   file exists (or after a damaged one was moved aside), asks for it to be made instead,
//   as a shell's ">" makes it (LinkToNothing::MakeItsFile): a new file where the last link
//   of the chain points, when that folder exists; the link stays a link and names it now;
// - anything else that is not a folder (a FIFO, a character device such as /dev/null) is
//   opened and written straight through, never removed or renamed over;
// - a folder, or a path that ends in "/", is refused;
// - an existing file or device we may not write is refused with EACCES, as a copy or a
//   shell redirect refuses it, and left as it was (check_writable).
// A failed replacement (full disk, a file size limit) removes its temporary, and a killed
// writer leaves at most a stray temporary beside the target, which a later replacement of
// that same file, or a listing of our own files in that folder, removes once it is clearly
// abandoned (remove_stale_temporaries): the target itself is always either the old file or
// the whole new one. A process lists a folder for such leftovers at its first write there
// and again only once that listing is an hour old or a new command starts; each write in
// between removes what the listing found of its own file, so writing many files into one
// folder costs one listing, not one per file. Temporary names are unique to the writer (process and counter), so
// writers in several processes never touch each other's temporaries, and a file that merely
// looks like one of ours is never touched unless it is named after the file being written
// (or, at a listing, after a file of the kind listed).
// Renaming without replacing (create_new_file, move_aside) is one call where the file system
// has it (renameat2's RENAME_NOREPLACE). NFS and FUSE file systems without it get the same
// exclusivity from a hard link under the new name, which fails when the name is taken, and
// then the removal of the old name; where nothing can be linked, from claiming the new name
// with an empty file (or folder) created exclusively, which a rename then replaces.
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

namespace norve_utils::files {

using Bytes = std::vector<uint8_t>;

struct Error {
    std::string text;  // the operating system's error text
    int code = 0;      // its errno value

    // "<path>: <text>", as a command line names what failed.
    std::string about(const std::filesystem::path& path) const { return path.string() + ": " + text; }
};

// What a write does with a symbolic link, or a chain of them, that names nothing (see the
// rule above): refuse it, or make the file it names.
enum class LinkToNothing : uint8_t { Refuse, MakeItsFile };

// One write of a file, in pieces, by the rule above. begin() decides where the bytes go
// and creates the temporary sibling (or opens the stream, or takes a copy of the named
// descriptor); write() appends (buffered), write_at() changes bytes already written (a
// header whose sizes are known only at the end; a stream or a descriptor cannot take back
// what it was given, so it refuses this with ESPIPE: such a header must be right when it is
// first written); commit() flushes, syncs and renames over the target (a stream is flushed
// and closed, a descriptor flushed and left open). A writer dropped without a successful
// commit removes its temporary; what a stream received stays received. The first error
// sticks: every later call returns it and commit() fails with it.
class AtomicWriter {
public:
    static std::variant<AtomicWriter, Error> begin(const std::filesystem::path& target,
                                                   LinkToNothing link_to_nothing = LinkToNothing::Refuse);
    AtomicWriter(AtomicWriter&& other) noexcept;
    AtomicWriter& operator=(AtomicWriter&& other) noexcept;
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    ~AtomicWriter();

    std::optional<Error> write(std::span<const uint8_t> bytes);
    std::optional<Error> write_at(uint64_t offset, std::span<const uint8_t> bytes);
    std::optional<Error> commit();

    // The temporary sibling; empty when the bytes go straight to the target.
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    AtomicWriter() = default;
    std::optional<Error> flush();
    std::optional<Error> fail(int code);
    void abandon();

    std::filesystem::path target_;     // the file renamed over (links resolved), or the stream
    std::filesystem::path temporary_;  // empty for a stream or a descriptor
    int fd_ = -1;                      // for a descriptor: our copy of it
    std::vector<uint8_t> buffer_;
    std::optional<Error> failed_;
};

// The whole file, when it is a regular file of at most max_size bytes. A symbolic link is
// followed: what it names is read, as every writer here writes through it.
std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size);

// The whole file at once through an AtomicWriter.
std::optional<Error> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  LinkToNothing link_to_nothing = LinkToNothing::Refuse);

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

// The program's own open descriptor that a path names: "-" (standard output, as command
// lines spell it), /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/<our id>/fd/N,
// or a link that leads to one of them. Whether N is open is not checked.
std::optional<int> named_descriptor(const std::filesystem::path& path);

// Whether bytes written to the path by AtomicWriter land in the file that the descriptor has
// open (a named descriptor or a stream path that is the same pipe, device or file). Tools
// use it to keep their messages out of a stream their output goes to.
bool writes_into(const std::filesystem::path& path, int descriptor);

// Refuses (EACCES) an existing file or device at path that we may not write, as the system
// judges it for us, or that has no write permission bit at all. The second half is the rule
// for root, whom the system lets write anything: a file made read-only for everyone (chmod
// a-w) is a clear statement that it must not change, which a program run as root keeps too,
// while a file writable by its owner stays writable for root whoever owns it. Nothing at
// path is no refusal. AtomicWriter keeps this rule; writers that write in place call it
// before they open.
std::optional<Error> check_writable(const std::filesystem::path& path);

// Appends bytes to the file, creating it (mode 0666 before the umask) when missing; a link at
// path is refused, never followed. The bytes go in one write where the system takes them
// whole, so appends of several processes to one file do not mix within a call.
std::optional<Error> append_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Renames whatever is at path (a link is moved, never followed) to the first sibling name
// "<name>.<label>", "<name>.<label>-2", "<name>.<label>-3", ... under which nothing exists,
// never replacing anything: a file that cannot be used is kept for the user to look at. The
// new path, or the operating system's error (EEXIST once MAX_ASIDE_NAMES names are taken).
inline constexpr int MAX_ASIDE_NAMES = 100;
std::variant<std::filesystem::path, Error> move_aside(const std::filesystem::path& path, std::string_view label);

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

// Creates the folder and every missing parent with mode 0777 (before the umask).
std::optional<Error> create_folders(const std::filesystem::path& folder);

// When folder is a component-wise prefix of path (or equal to it): the rest of path,
// which is empty for equal paths. Empty components (a trailing "/") are not counted.
std::optional<std::filesystem::path> rest_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder);
// Component-wise equality ("a/b/" equals "a/b").
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes a new file with these bytes only when nothing exists at path yet (not even a link
// that names nothing): the whole file appears there at once, through a temporary sibling
// renamed without replacing, or nothing does (on a file system that can neither rename
// without replacing nor link, an empty claim of the name shows for a moment). EEXIST when
// something is already there, also when another writer's file appeared while this one
// wrote: of several writers racing for one name exactly one succeeds. New files get mode
// 0666 before the umask.
std::optional<Error> create_new_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Whether a folder can be listed: none, or the system's reason (it is missing, is no
// folder, may not be read). An empty folder can.
std::optional<Error> folder_unlistable(const std::filesystem::path& folder);

// Test seam. Whether a file system renames without replacing, or links, is its own choice:
// NFS and FUSE file systems without rename2 refuse renameat2's RENAME_NOREPLACE with EINVAL
// (or ENOSYS, EOPNOTSUPP), and some refuse hard links. The writers reach those two calls
// through these pointers, which hold the system's own calls; only a test changes them, to
// play such a file system on a local one, and sets them back.
struct SystemCalls {
    int (*renameat2)(int, const char*, int, const char*, unsigned int);
    int (*linkat)(int, const char*, int, const char*, int);
};
SystemCalls& system_calls();

}  // namespace norve_utils::files
