// WAV reader: RIFF/WAVE files with integer PCM of 1 to 32 bits per sample or IEEE float
// samples, any channel count, read in blocks so that no more than the caller's buffer is
// held at once. The reader reports the format as the file declares it and leaves policy
// (which channel counts, widths and lengths are acceptable) to its caller.
//
// Files are opened by their resolved path as regular files only, without blocking: a FIFO,
// a device node, a directory or a link to one of them is refused before any byte is read.
// The same parser runs over bytes in memory (tests, fuzzing).
//
// A data chunk of unknown length, as programs that write a WAV to a pipe leave it (the
// length 0xFFFFFFFF, or one of 2 GiB or so that runs past the end of the file), runs to the
// end of the file (or of the bytes), which is where such a stream ended.
//
// Errors tell a format error (not a valid or supported WAV) from input/output errors and
// their kind. Nothing throws; no call here is meant for the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace wav {

enum class ErrorKind {
    Format,           // not a valid or supported WAV
    NotFound,         // no such file
    PermissionDenied, // not readable by this user
    NotRegularFile,   // a directory, FIFO, socket or device
    Io,               // any other input/output error
};

struct Error {
    ErrorKind kind = ErrorKind::Format;
    int system_code = 0;  // errno for input/output errors, 0 otherwise
};

enum class SampleFormat { Int, Float };

struct Format {
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;  // significant bits of one sample
    SampleFormat sample_format = SampleFormat::Int;

    bool operator==(const Format&) const = default;
};

// Where the bytes come from: an open regular file or borrowed memory.
class Source {
public:
    virtual ~Source() = default;
    // Reads up to `size` bytes at `offset`; the count read (short at the end), or an error.
    virtual std::variant<size_t, Error> read_at(uint64_t offset, uint8_t* out, size_t size) = 0;
    // The count of bytes there are now.
    virtual std::variant<uint64_t, Error> size() = 0;
};

// The canonical absolute path (links, "." and ".." resolved), or the error of resolving it.
std::variant<std::string, Error> resolve(const std::string& path);

class Reader {
public:
    // Opens a file: resolves the path, refuses anything but a regular file, parses the header.
    static std::variant<Reader, Error> open(const std::string& path);
    // Parses bytes in memory; the bytes must outlive the reader.
    static std::variant<Reader, Error> from_bytes(std::span<const uint8_t> bytes);

    const Format& format() const { return format_; }
    // Total samples of all channels the data chunk declares; for a chunk of unknown length,
    // the whole samples from its start to the end of the file.
    uint64_t declared_samples() const { return declared_samples_; }
    // Whether the samples can be read: integer of 1..32 bits or 32-bit float.
    bool readable() const;

    // Reads the next samples, interleaved, into `out`; integer samples as signed values
    // (-2^(bits-1) .. 2^(bits-1)-1). Returns the count (0 at the end of the declared or the
    // available data) or an error. Format errors when the format is not readable().
    std::variant<size_t, Error> read_ints(std::span<int32_t> out);
    std::variant<size_t, Error> read_floats(std::span<float> out);
    // Either format as f32: integer samples become value / 2^(bits-1) (16 bits: / 32768),
    // float samples are taken as they are. Same counts and errors as above.
    std::variant<size_t, Error> read_samples(std::span<float> out);

private:
    Reader() = default;
    static std::variant<Reader, Error> parse(std::unique_ptr<Source> source);
    std::variant<size_t, Error> read_raw(size_t max_samples);

    std::unique_ptr<Source> source_;
    Format format_;
    uint32_t container_bytes_ = 0;  // bytes per sample in the file
    uint64_t data_offset_ = 0;
    uint64_t data_bytes_ = 0;
    uint64_t declared_samples_ = 0;
    uint64_t samples_read_ = 0;
    uint8_t buffer_[4096] = {};
};

}  // namespace wav
