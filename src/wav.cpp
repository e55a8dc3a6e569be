#include "wav.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>

namespace wav {

namespace {

constexpr uint16_t TAG_PCM = 1;
constexpr uint16_t TAG_FLOAT = 3;
constexpr uint16_t TAG_EXTENSIBLE = 0xFFFE;
// Enough to find "fmt " and "data" behind any sensible number of metadata chunks, while a
// hostile file of millions of empty chunks is refused quickly.
constexpr int MAX_CHUNKS = 4096;
// A program that writes a WAV to a pipe cannot go back to fill in the data chunk's length
// and leaves one that stands for "as long as it gets": 0xFFFFFFFF (ffmpeg), or the largest
// that a signed 32-bit count allows rounded to its blocks, 0x7FFFF000 (sox) or 0x80000000
// (arecord). A length of STREAM_LENGTH or more that runs past the end of the file is such
// a one; a shorter one that does is a file cut short, and reads as incomplete.
constexpr uint32_t UNKNOWN_LENGTH = 0xFFFFFFFF;
constexpr uint32_t STREAM_LENGTH = 0x7FFFF000;

Error io_error(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return {ErrorKind::NotFound, code};
        case EACCES:
        case EPERM: return {ErrorKind::PermissionDenied, code};
        default: return {ErrorKind::Io, code};
    }
}

constexpr Error format_error() { return {ErrorKind::Format, 0}; }

uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

class FileSource final : public Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::variant<size_t, Error> read_at(uint64_t offset, uint8_t* out, size_t size) override {
        size_t done = 0;
        while (done < size) {
            if (offset + done > static_cast<uint64_t>(LLONG_MAX)) break;
            const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return io_error(errno);
            }
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    std::variant<uint64_t, Error> size() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return io_error(errno);
        return static_cast<uint64_t>(info.st_size);
    }

private:
    int fd_;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::variant<size_t, Error> read_at(uint64_t offset, uint8_t* out, size_t size) override {
        if (offset >= bytes_.size()) return size_t{0};
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
        std::memcpy(out, bytes_.data() + offset, n);
        return n;
    }
    std::variant<uint64_t, Error> size() override { return uint64_t{bytes_.size()}; }

private:
    std::span<const uint8_t> bytes_;
};

// Reads exactly `size` bytes or reports a short read as a format error (a header cut off).
std::optional<Error> read_exact(Source& source, uint64_t offset, uint8_t* out, size_t size) {
    auto got = source.read_at(offset, out, size);
    if (auto* e = std::get_if<Error>(&got)) return *e;
    if (std::get<size_t>(got) != size) return format_error();
    return std::nullopt;
}

}  // namespace

std::variant<std::string, Error> resolve(const std::string& path) {
    if (path.empty()) return io_error(ENOENT);
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return io_error(errno);
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::variant<Reader, Error> Reader::open(const std::string& path) {
    auto resolved = resolve(path);
    if (auto* e = std::get_if<Error>(&resolved)) return *e;
    const std::string& real = std::get<std::string>(resolved);

    // Look before opening: opening a FIFO or a device can block or act on the device.
    struct stat before {};
    if (::stat(real.c_str(), &before) != 0) return io_error(errno);
    if (!S_ISREG(before.st_mode)) return Error{ErrorKind::NotRegularFile, 0};

    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return io_error(errno);
    auto source = std::make_unique<FileSource>(fd);
    // The name may have been replaced between the look and the open: check what was opened.
    struct stat after {};
    if (::fstat(fd, &after) != 0) return io_error(errno);
    if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        return Error{ErrorKind::NotRegularFile, 0};
    return parse(std::move(source));
}

std::variant<Reader, Error> Reader::from_bytes(std::span<const uint8_t> bytes) {
    return parse(std::make_unique<MemorySource>(bytes));
}

std::variant<Reader, Error> Reader::parse(std::unique_ptr<Source> source) {
    uint8_t header[12];
    if (auto e = read_exact(*source, 0, header, sizeof header)) return *e;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return format_error();

    Reader reader;
    bool have_format = false;
    bool have_data = false;
    uint16_t container_bits = 0;
    uint64_t offset = 12;
    for (int chunk = 0; chunk < MAX_CHUNKS && !(have_format && have_data); ++chunk) {
        uint8_t head[8];
        auto got = source->read_at(offset, head, sizeof head);
        if (auto* e = std::get_if<Error>(&got)) return *e;
        if (std::get<size_t>(got) != sizeof head) break;
        const uint32_t size = u32_at(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0 && !have_format) {
            if (size < 16) return format_error();
            uint8_t fmt[40] = {};
            const size_t want = size >= 40 ? 40 : 16;
            if (auto e = read_exact(*source, offset + 8, fmt, want)) return *e;
            uint16_t tag = u16_at(fmt);
            Format& f = reader.format_;
            f.channels = u16_at(fmt + 2);
            f.sample_rate = u32_at(fmt + 4);
            container_bits = u16_at(fmt + 14);
            f.bits_per_sample = container_bits;
            if (tag == TAG_EXTENSIBLE) {
                if (size < 40) return format_error();
                const uint16_t valid_bits = u16_at(fmt + 18);
                if (valid_bits > 0 && valid_bits <= container_bits) f.bits_per_sample = valid_bits;
                tag = u16_at(fmt + 24);  // first two bytes of the sub-format identifier
            }
            if (tag == TAG_PCM) f.sample_format = SampleFormat::Int;
            else if (tag == TAG_FLOAT) f.sample_format = SampleFormat::Float;
            else return format_error();
            if (container_bits == 0) return format_error();
            have_format = true;
        } else if (std::memcmp(head, "data", 4) == 0 && !have_data) {
            reader.data_offset_ = offset + 8;
            reader.data_bytes_ = size;
            have_data = true;
            if (size >= STREAM_LENGTH) {
                auto total = source->size();
                if (auto* e = std::get_if<Error>(&total)) return *e;
                const uint64_t end = std::get<uint64_t>(total);
                if (size == UNKNOWN_LENGTH || reader.data_offset_ + size > end) {
                    reader.data_bytes_ = end > reader.data_offset_ ? end - reader.data_offset_ : 0;
                    break;  // nothing follows data that run to the end
                }
            }
        }
        offset += 8 + static_cast<uint64_t>(size) + (size & 1u);
    }
    if (!have_format || !have_data) return format_error();

    reader.container_bytes_ = (container_bits + 7u) / 8u;
    reader.declared_samples_ = reader.data_bytes_ / reader.container_bytes_;
    reader.source_ = std::move(source);
    return reader;
}

bool Reader::readable() const {
    if (format_.sample_format == SampleFormat::Float) return format_.bits_per_sample == 32 && container_bytes_ == 4;
    return format_.bits_per_sample >= 1 && format_.bits_per_sample <= 32 && container_bytes_ <= 4;
}

std::variant<size_t, Error> Reader::read_raw(size_t max_samples) {
    const uint64_t remaining = declared_samples_ - std::min<uint64_t>(samples_read_, declared_samples_);
    const size_t fit = sizeof buffer_ / container_bytes_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>({remaining, max_samples, fit}));
    if (n == 0) return size_t{0};
    auto got = source_->read_at(data_offset_ + samples_read_ * container_bytes_, buffer_, n * container_bytes_);
    if (auto* e = std::get_if<Error>(&got)) return *e;
    const size_t samples = std::get<size_t>(got) / container_bytes_;
    samples_read_ += samples;
    return samples;
}

std::variant<size_t, Error> Reader::read_ints(std::span<int32_t> out) {
    if (!readable() || format_.sample_format != SampleFormat::Int) return format_error();
    auto got = read_raw(out.size());
    if (auto* e = std::get_if<Error>(&got)) return *e;
    const size_t n = std::get<size_t>(got);
    const uint32_t bytes = container_bytes_;
    const int bits = format_.bits_per_sample;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = buffer_ + i * bytes;
        if (bytes == 1) {
            // 8-bit and narrower WAV data is unsigned around 128, left-justified.
            out[i] = (static_cast<int32_t>(p[0]) - 128) >> (8 - bits);
        } else {
            // Little-endian, left-justified in the container: move to the top of 32 bits,
            // then shift down arithmetically to the significant bits.
            uint32_t u = 0;
            for (uint32_t b = 0; b < bytes; ++b) u |= static_cast<uint32_t>(p[b]) << (8 * (b + 4 - bytes));
            out[i] = static_cast<int32_t>(u) >> (32 - bits);
        }
    }
    return n;
}

std::variant<size_t, Error> Reader::read_floats(std::span<float> out) {
    if (!readable() || format_.sample_format != SampleFormat::Float) return format_error();
    auto got = read_raw(out.size());
    if (auto* e = std::get_if<Error>(&got)) return *e;
    const size_t n = std::get<size_t>(got);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = u32_at(buffer_ + 4 * i);
        std::memcpy(&out[i], &u, 4);
    }
    return n;
}

std::variant<size_t, Error> Reader::read_samples(std::span<float> out) {
    if (format_.sample_format == SampleFormat::Float) return read_floats(out);
    int32_t ints[1024];
    const float scale = std::ldexp(1.0f, -(format_.bits_per_sample - 1));
    auto got = read_ints(std::span(ints, std::min(out.size(), std::size(ints))));
    if (auto* e = std::get_if<Error>(&got)) return *e;
    const size_t n = std::get<size_t>(got);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(ints[i]) * scale;
    return n;
}

}  // namespace wav
