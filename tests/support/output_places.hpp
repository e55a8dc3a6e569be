// The kinds of place a writer can be pointed at, made in a test's own folder, with what must
// hold after the write: a regular file is replaced and keeps its mode and owner, a link
// keeps being a link and its file gets the bytes, a FIFO's reader and a pipe on standard
// output receive them, a device stays a device, and a folder or a path ending in "/" is
// refused. A path that names one of our descriptors is written through it from where it
// stands: a redirect of standard output to a file gets the bytes after what it holds (the
// file is never replaced), a pipe at any descriptor gets them in order. A read-only file, or
// a descriptor open for reading only, is refused and left as it was. In every case no other
// file is left in the folder (no temporary).
//
// A FIFO's or standard output's bytes are collected by a child process that only reads and
// writes, so forking is safe in a process that runs threads.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace test_support {

enum class Place {
    NewFile,        // nothing there yet
    PrivateFile,    // an existing file of mode 0600 (owned by another user when we are root)
    LinkToFile,     // a link to an existing file of mode 0640
    DanglingLink,   // a link to a file that does not exist
    Fifo,           // a FIFO with a reader process
    Device,         // a character device made here with mknod (the null device's numbers)
    Stdout,         // standard output's own path while it is a pipe with a reader process
    Dash,           // "-" while standard output is a pipe with a reader process
    LinkToStdout,   // a link to /dev/stdout while standard output is a pipe with a reader
    AppendRedirect, // /dev/stdout while standard output appends to a file (">>") holding bytes
    OffsetRedirect, // /proc/self/fd/1 while standard output is a file opened with ">" and
                    // already written to, so that it stands past the start
    DescriptorPipe, // /dev/fd/N, N a pipe's writing end (not standard output) with a reader
    ReadOnlyDescriptor,  // /dev/fd/N, N a file open for reading only
    ReadOnlyFile,   // an existing file of mode 0444 in a folder we may write
    Folder,         // an existing folder
    FolderSlash,    // an existing folder named with a "/" at the end
    TrailingSlash,  // "new/": a folder by its spelling, where nothing exists
};

inline constexpr Place ALL_PLACES[] = {
    Place::NewFile,        Place::PrivateFile,    Place::LinkToFile,         Place::DanglingLink,
    Place::Fifo,           Place::Device,         Place::Stdout,             Place::Dash,
    Place::LinkToStdout,   Place::AppendRedirect, Place::OffsetRedirect,     Place::DescriptorPipe,
    Place::ReadOnlyDescriptor, Place::ReadOnlyFile, Place::Folder,           Place::FolderSlash,
    Place::TrailingSlash};

std::string place_name(Place place);

class OutputPlace {
public:
    // Makes the place in a folder of its own.
    explicit OutputPlace(Place place);
    ~OutputPlace();
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;

    // Why this machine cannot make the place (mknod refused), when it cannot.
    const std::optional<std::string>& unavailable() const { return unavailable_; }
    // The path to give the writer.
    const std::filesystem::path& path() const { return path_; }
    // The errno value the write must fail with; 0 when it must succeed.
    int refusal() const;
    // Whether the place is standard output (where a tool's messages must not go).
    bool on_stdout() const;

    // Runs the write (with standard output on the reader's pipe for Stdout) and collects
    // what reached the place: the file's bytes, or what the reader received.
    void write(const std::function<void()>& writer);
    // What went wrong with the place after the write, one line each; empty when all is well.
    // `expected`: the bytes the write must deliver (unused when it must be refused).
    std::vector<std::string> faults(const std::vector<uint8_t>& expected) const;

private:
    void start_reader(int source_fd, int writer_fd);
    void stop_reader();
    // Runs the writer with a pipe's writing end at `descriptor` (dup2'ed there and put back
    // afterwards when it is standard output) and a reader process at the other end.
    void write_to_pipe(int descriptor, const std::function<void()>& writer);
    // Runs the writer with standard output on the file, opened with `flags`.
    void write_with_stdout_on_file(int flags, const std::function<void()>& writer);

    Place place_;
    TempFolder folder_;
    TempFolder received_folder_;  // the reader's copy, outside the folder under test
    std::filesystem::path path_;
    std::set<std::string> made_;  // names the place itself put in the folder
    std::optional<std::string> unavailable_;
    pid_t reader_ = -1;
    std::optional<std::vector<uint8_t>> received_;
    unsigned private_uid_ = 0;
    int descriptor_ = -1;        // DescriptorPipe's writing end, ReadOnlyDescriptor's file
    int pipe_reading_end_ = -1;  // DescriptorPipe's
    unsigned long inode_ = 0;    // the file that must stay the same file
};

}  // namespace test_support
