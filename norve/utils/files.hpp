// File helpers shared by everything that reads or writes settings and presets.
//
// Reads open regular files only (a folder, FIFO or device is refused without blocking)
// and check the size before reading. Every file we write goes through AtomicWriter: the
// bytes go to a temporary sibling, created exclusively without following links, which is
// flushed to the disk and then renamed over the target. A failed write (full disk, a file
// size limit) removes the temporary, and a killed writer leaves at most a stray temporary
// beside the target: the target itself is always either the old file or the whole new one.
// Errors come back as the operating system's text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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

// A replacement of one file, written in pieces. begin() creates the temporary sibling;
// write() appends (buffered), write_at() changes bytes already written (a header whose
// sizes are known only at the end); commit() flushes, syncs and renames over the target.
// A writer dropped without a successful commit removes its temporary. The first error
// sticks: every later call returns it and commit() fails with it.
class AtomicWriter {
public:
    // temporary_name: a fixed name for the sibling (a stale file left there by a killed
    // writer is removed first; a link there is refused, never followed); empty gives a
    // unique name per process and call.
    // mode: the permission bits of the new file (else 0666 before the umask).
    static std::variant<AtomicWriter, Error> begin(const std::filesystem::path& target,
                                                   const std::string& temporary_name = {},
                                                   std::optional<unsigned> mode = std::nullopt);
    AtomicWriter(AtomicWriter&& other) noexcept;
    AtomicWriter& operator=(AtomicWriter&& other) noexcept;
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    ~AtomicWriter();

    std::optional<Error> write(std::span<const uint8_t> bytes);
    std::optional<Error> write_at(uint64_t offset, std::span<const uint8_t> bytes);
    std::optional<Error> commit();

    const std::filesystem::path& temporary() const { return temporary_; }

private:
    AtomicWriter() = default;
    std::optional<Error> flush();
    std::optional<Error> fail(int code);
    void abandon();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::vector<uint8_t> buffer_;
    std::optional<Error> failed_;
};

// Whether a read may go through a symbolic link in place of the file itself.
enum class Links : uint8_t { Follow, Refuse };

// The whole file, when it is a regular file of at most max_size bytes.
std::variant<Bytes, Error> read_regular_file(const std::filesystem::path& path, uint64_t max_size,
                                             Links links = Links::Follow);

// The whole file at once through an AtomicWriter.
std::optional<Error> replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  const std::string& temporary_name = {});

// replace_file as an edit of the file that is there: a link is followed to the file it
// names, which is the one replaced (the link stays a link, so a shared original gets the
// change), and the new file keeps the old one's permission bits (a private 0600 file stays
// private). A path where nothing exists yet is created as replace_file creates it; a link
// that names nothing is refused.
std::optional<Error> rewrite_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  const std::string& temporary_name = {});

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

}  // namespace norve_utils::files
