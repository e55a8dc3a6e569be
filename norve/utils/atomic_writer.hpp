// The writer of every file we write: AtomicWriter writes where the path points and only there, by one rule decided before a byte is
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
// A failed replacement (full disk, a file size limit) removes its temporary, and so does an
// interrupted program (interruption.hpp); a killed writer leaves at most a stray temporary
// beside the target, which a later write removes (temporaries.hpp): the target itself is
// always either the old file or the whole new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "norve/utils/file_error.hpp"
#include "norve/utils/interruption.hpp"

namespace norve_utils::files {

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
    interruption::Slot slot_ = interruption::NO_SLOT;  // the temporary's, while it exists
    int fd_ = -1;                      // for a descriptor: our copy of it
    std::vector<uint8_t> buffer_;
    std::optional<Error> failed_;
};

// The whole file at once through an AtomicWriter.
std::optional<Error> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  LinkToNothing link_to_nothing = LinkToNothing::Refuse);

// Refuses (EACCES) an existing file or device at path that we may not write, as the system
// judges it for us, or that has no write permission bit at all. The second half is the rule
// for root, whom the system lets write anything: a file made read-only for everyone (chmod
// a-w) is a clear statement that it must not change, which a program run as root keeps too,
// while a file writable by its owner stays writable for root whoever owns it. Nothing at
// path is no refusal. AtomicWriter keeps this rule; writers that write in place call it
// before they open.
std::optional<Error> check_writable(const std::filesystem::path& path);

// Writes a new file with these bytes only when nothing exists at path yet (not even a link
// that names nothing): the whole file appears there at once, through a temporary sibling
// renamed without replacing, or nothing does (on a file system that can neither rename
// without replacing nor link, an empty claim of the name shows for a moment). EEXIST when
// something is already there, also when another writer's file appeared while this one
// wrote: of several writers racing for one name exactly one succeeds. New files get mode
// 0666 before the umask.
std::optional<Error> create_new_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace norve_utils::files
