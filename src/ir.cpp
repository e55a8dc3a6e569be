/*
 * Checks and decodes WAV impulse files and keeps the slot behind an IrPath up to date with the
 * outcome. load() raises the slot's generation under the lock and, when there is a file to decode,
 * starts a background thread; that thread runs Impulse::read, which goes through decode and
 * open_input, and hands its result to Shared::finish. Refusals travel as InputError values and
 * become sentences only at the end, from one table for the editor and another for command lines.
 * Saved state holds just the path, so restoring a different one goes through load() again.
 */
#include "ir.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "background.hpp"

namespace ir {

namespace {

namespace cs = norve_core::custom_state;

constexpr const char* ONLY_LOCAL = "Only files on this computer's drives are opened.";
constexpr const char* BAD_LAYOUT = "Choose a mono or stereo WAV with a valid sample rate.";
constexpr const char* NO_SAMPLES = "This WAV contains no audio samples.";
// The figure follows from MAX_SAMPLES: 16,777,216 samples of 4 bytes each are 67,108,864 bytes, or
// 64 MiB. Change both together.
constexpr const char* TOO_LONG = "This IR exceeds the 64 MiB decoded-audio limit.";
constexpr const char* BAD_ENCODING = "Choose PCM or 32-bit floating-point WAV audio.";
constexpr const char* INCOMPLETE = "The WAV data is incomplete.";
constexpr const char* INVALID_SAMPLES = "This WAV contains invalid audio samples.";

// Linux limits thread names to 15 bytes.
constexpr const char* LOADER_THREAD_NAME = "Quorva IR loade";

struct ErrorText {
    wav::ErrorKind kind;
    const char* text;
};
// The Io row must stay last, because wav_error falls back to the last row for a kind that has
// none.
constexpr ErrorText WAV_ERRORS[] = {
    {wav::ErrorKind::Format, "This WAV is damaged or uses an unsupported audio format."},
    {wav::ErrorKind::NotFound, "File not found. Use Browse to locate the IR."},
    {wav::ErrorKind::PermissionDenied, "Access denied. Choose a readable WAV file."},
    // A device, FIFO or folder is never read, wherever it lives or whatever links to it.
    {wav::ErrorKind::NotRegularFile, ONLY_LOCAL},
    {wav::ErrorKind::Io, "The WAV could not be read. Try another file."},
};

struct RefusalText {
    Refusal refusal;
    const char* text;
};
// Refusal::Unreadable has no row on purpose: refusal_sentence then falls through to wav_error,
// which words the reader's own error.
constexpr RefusalText REFUSALS[] = {
    {Refusal::OnlyLocal, ONLY_LOCAL},   {Refusal::Layout, BAD_LAYOUT},     {Refusal::NoSamples, NO_SAMPLES},
    {Refusal::TooLong, TOO_LONG},       {Refusal::Encoding, BAD_ENCODING}, {Refusal::Incomplete, INCOMPLETE},
    {Refusal::InvalidSamples, INVALID_SAMPLES},
};

// A refused input in command-line words: what a tool prints after the file's path.
constexpr RefusalText COMMAND_LINE_REFUSALS[] = {
    {Refusal::OnlyLocal, "not a regular file on this computer's drives"},
    {Refusal::Layout, "not a mono or stereo WAV with a valid sample rate"},
    {Refusal::NoSamples, "this WAV contains no audio samples"},
    {Refusal::TooLong, "this WAV holds more samples than the tools read"},
    {Refusal::Encoding, "not PCM or 32-bit floating-point WAV audio"},
    {Refusal::Incomplete, "the WAV data is incomplete"},
    {Refusal::InvalidSamples, "this WAV contains invalid audio samples"},
};

// The path's components: a root marker, then every non-empty name except "." (a leading
// "." of a relative path is kept, since "./a" and "a" differ only there).
std::vector<std::string_view> components(std::string_view path) {
    // The views point into the caller's text, which must outlive them. "/a//./b/" gives "/", "a",
    // "b", and "./a" gives ".", "a". A ".." is kept as an ordinary name, and an empty path gives
    // no components.
    std::vector<std::string_view> out;
    const bool absolute = path.starts_with('/');
    if (absolute) out.push_back("/");
    bool leading = true;
    size_t i = 0;
    // i may equal the size, after a trailing separator or for an empty path; the part is then
    // empty and is skipped.
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(i, end - i);
        if (!part.empty()) {
            if (part != "." || (leading && !absolute)) out.push_back(part);
            leading = false;
        }
        i = end + 1;
    }
    return out;
}

// Compares whole components, so "/dev" and "//dev/x" match while "/device/x" and the relative
// "dev/x" do not.
bool under_devices(std::string_view path) {
    const auto parts = components(path);
    return parts.size() >= 2 && parts[0] == "/" && parts[1] == "dev";
}

// Replaces every invalid UTF-8 sequence by U+FFFD, so that a stored path is always text.
std::string valid_utf8(std::string_view in) {
    if (cs::is_valid_utf8(in)) return std::string(in);
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The lead byte gives the expected length, 0 for a byte that cannot start a sequence. The
        // validity check that follows still judges the whole sequence.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len != 0 && i + len <= in.size() && cs::is_valid_utf8(in.substr(i, len))) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // Advances a single byte, so a valid character right after a bad byte survives: 0xC3
            // followed by "(" becomes U+FFFD and "(". A three-byte sequence cut after two bytes
            // yields two U+FFFD.
            ++i;
        }
    }
    return out;
}

// Needs at least one whole frame and a non-zero channel count, or the division and frames - 1 go
// wrong; decode checks both first. All channels share one minimum and maximum per bucket.
std::array<std::pair<float, float>, SUMMARY_POINTS> summarise(const std::vector<float>& samples, uint16_t channels) {
    std::array<std::pair<float, float>, SUMMARY_POINTS> summary{};
    const uint64_t frames = samples.size() / channels;
    for (uint64_t i = 0; i < SUMMARY_POINTS; ++i) {
        const uint64_t start = std::min(frames - 1, frames * i / SUMMARY_POINTS);
        // Each bucket covers at least one frame, so short files repeat frames instead of leaving
        // gaps. With 1000 frames bucket 1 covers frames 3 to 6; with 100 frames bucket 3 has start
        // 1 and a computed end of 1, which is raised to 2.
        const uint64_t end = std::min(frames, std::max(frames * (i + 1) / SUMMARY_POINTS, start + 1));
        float lo = 0.0f, hi = 0.0f;
        for (uint64_t s = start * channels; s < end * channels; ++s) {
            const float v = samples[s];
            if (v < lo) lo = v;  // a NaN compares false and changes nothing
            if (v > hi) hi = v;
        }
        summary[i] = {lo, hi};
    }
    return summary;
}

}  // namespace

const char* side_text(Side side) { return side == Side::Left ? "Left" : "Right"; }

std::string wav_error(const wav::Error& error) {
    for (const auto& e : WAV_ERRORS)
        if (e.kind == error.kind) return e.text;
    return WAV_ERRORS[std::size(WAV_ERRORS) - 1].text;
}

namespace {
// The editor's sentence for a refused input.
std::string refusal_sentence(const InputError& e) {
    for (const auto& r : REFUSALS)
        if (r.refusal == e.refusal) return r.text;
    return wav_error(e.error);
}
}  // namespace

// max_samples counts the samples of all channels together, so a stereo file may have half as many
// frames as a mono one.
std::variant<wav::Reader, InputError> open_input(const std::string& path, uint32_t max_samples) {
    const auto refuse = [](Refusal r, wav::Error e = {}) { return InputError{r, e, {}}; };
    // Judges the text before the file system is asked about it, so a path written directly into
    // the device folder is refused without being resolved.
    if (under_devices(path)) return refuse(Refusal::OnlyLocal);
    // The text may name a link into the device folder: judge the file it resolves to.
    auto resolved = wav::resolve(path);
    if (auto* e = std::get_if<wav::Error>(&resolved)) return refuse(Refusal::Unreadable, *e);
    if (under_devices(std::get<std::string>(resolved))) return refuse(Refusal::OnlyLocal);

    // Opens the resolved path, not the text given, so that the name just judged is the one opened.
    auto opened = wav::Reader::open(std::get<std::string>(resolved));
    if (auto* e = std::get_if<wav::Error>(&opened)) {
        if (e->kind == wav::ErrorKind::NotRegularFile) return refuse(Refusal::OnlyLocal);
        return refuse(Refusal::Unreadable, *e);
    }
    auto& reader = std::get<wav::Reader>(opened);
    const wav::Format& format = reader.format();
    // From here the header is known, so refusals carry the declared format for the caller to
    // report.
    const auto refuse_read = [&](Refusal r) { return InputError{r, {}, format}; };
    if ((format.channels != 1 && format.channels != 2) || format.sample_rate == 0) return refuse_read(Refusal::Layout);
    if (reader.declared_samples() == 0) return refuse_read(Refusal::NoSamples);
    if (reader.declared_samples() > max_samples) return refuse_read(Refusal::TooLong);
    if (!reader.readable()) return refuse_read(Refusal::Encoding);
    return std::move(reader);
}

// Unreadable has no row in the table, so text stays empty until the branch below fills it. Format
// errors get a fixed phrase; the other kinds take their words from the system code.
std::string command_line_message(const std::string& path, const InputError& e, std::string_view detail) {
    std::string text;
    for (const auto& r : COMMAND_LINE_REFUSALS)
        if (r.refusal == e.refusal) text = r.text;
    // The system's own words for input/output errors ("No such file or directory",
    // "Permission denied"), as every command-line program says them.
    if (e.refusal == Refusal::Unreadable)
        text = e.error.kind == wav::ErrorKind::Format ? "this WAV is damaged or uses an unsupported audio format"
                                                      : std::strerror(e.error.system_code);
    return detail.empty() ? fmt::format("{}: {}", path, text) : fmt::format("{}: {} ({})", path, text, detail);
}

namespace {

// The impulse of a WAV file, or why it is refused.
std::variant<std::shared_ptr<const Impulse>, InputError> decode(const std::string& path) {
    auto opened = open_input(path, MAX_SAMPLES);
    if (auto* e = std::get_if<InputError>(&opened)) return *e;
    auto& reader = std::get<wav::Reader>(opened);
    const wav::Format format = reader.format();
    // open_input has held it to MAX_SAMPLES.
    const auto declared = static_cast<uint32_t>(reader.declared_samples());
    const auto refuse = [&](Refusal r, wav::Error e = {}) { return InputError{r, e, format}; };

    auto samples = std::make_shared<std::vector<float>>(declared);
    size_t filled = 0;
    // A read may deliver fewer samples than asked, so reading goes on from where the last one
    // ended. Zero means the data has run out; the count check after the loop turns that into
    // Incomplete.
    while (filled < declared) {
        auto got = reader.read_samples(std::span(*samples).subspan(filled));
        if (auto* e = std::get_if<wav::Error>(&got)) return refuse(Refusal::Unreadable, *e);
        if (std::get<size_t>(got) == 0) break;
        filled += std::get<size_t>(got);
    }
    // A stereo file that declares 5 samples is refused even when all 5 were read, since its last
    // frame lacks a channel.
    if (filled != declared || declared % format.channels != 0) return refuse(Refusal::Incomplete);
    // One infinite or NaN sample refuses the whole file.
    if (std::any_of(samples->begin(), samples->end(), [](float v) { return !std::isfinite(v); }))
        return refuse(Refusal::InvalidSamples);

    auto impulse = std::make_shared<Impulse>();
    impulse->path = path;
    // The summary must be taken before the next line moves the samples away.
    impulse->summary = summarise(*samples, format.channels);
    impulse->samples = std::move(samples);
    impulse->sample_rate = format.sample_rate;
    impulse->channels = format.channels;
    return std::shared_ptr<const Impulse>(std::move(impulse));
}

}  // namespace

std::variant<std::shared_ptr<const Impulse>, std::string> Impulse::read(const std::string& path, Wording wording) {
    auto decoded = decode(path);
    if (auto* e = std::get_if<InputError>(&decoded)) {
        return wording == Wording::Editor ? refusal_sentence(*e) : command_line_message(path, *e);
    }
    return std::get<std::shared_ptr<const Impulse>>(std::move(decoded));
}

void Shared::finish(uint64_t generation, LoadState state) {
    // Declared outside the locked block so that the replaced state, perhaps the last owner of a
    // large impulse, is destroyed after the lock is released.
    LoadState old;
    {
        std::unique_lock guard(lock);
        if (generation != slot.generation) return;  // a newer load has started; drop this one
        old = std::exchange(slot.state, std::move(state));
        change_counter.fetch_add(1, std::memory_order_acq_rel);
    }
}

// Decodes without holding the lock, so the slot stays readable meanwhile; only finish() takes it.
void load_thread(std::string path, std::shared_ptr<Shared> shared, uint64_t generation) {
    auto result = Impulse::read(path);
    LoadState state;
    if (auto* impulse = std::get_if<std::shared_ptr<const Impulse>>(&result)) state = std::move(*impulse);
    else state = Failed{std::get<std::string>(result)};
    shared->finish(generation, std::move(state));
}

IrPath::IrPath(Decoding decoding) : shared_(std::make_shared<Shared>()) {
    // Set here before the state can be shared; load() reads it without the lock and relies on it
    // not changing afterwards.
    shared_->detached = decoding == Decoding::PathsOnly;
}

void IrPath::load(const std::string& path) {
    // An empty path or a detached holder leaves the state Empty and starts no thread, yet the path
    // is stored and the generation still rises.
    const bool decode = !shared_->detached && !path.empty();
    uint64_t generation = 0;
    LoadState previous;
    {
        std::unique_lock guard(shared_->lock);
        // Outdates any decode still running, also when the selection is only cleared: if load A
        // took 1 and this one takes 2, A's finish(1) changes nothing.
        generation = ++shared_->slot.generation;
        previous = std::exchange(shared_->slot.state, decode ? LoadState{Loading{}} : LoadState{Empty{}});
        shared_->slot.path = path;
    }
    previous = Empty{};  // the old impulse or message goes outside the lock
    // Raised after the slot is written, so a reader that sees the new count also finds the new
    // slot. A load that decodes raises it twice unless superseded: here, and again in finish().
    shared_->change_counter.fetch_add(1, std::memory_order_acq_rel);
    if (!decode) return;

    // The loader may outlive the instance: it is one of the process's background threads,
    // joined before the module goes. A decode is bounded by the file's size, so a stop waits
    // for it rather than cut it short.
    const auto error = background::start(LOADER_THREAD_NAME, [path, shared = shared_, generation](std::stop_token) mutable {
        load_thread(std::move(path), std::move(shared), generation);
    });
    // Without this the slot would stay Loading, as no thread will deliver a result.
    if (error) shared_->finish(generation, Failed{fmt::format("Cannot start IR loading: {}", error.message())});
}

std::string IrPath::path() const {
    std::shared_lock guard(shared_->lock);
    return shared_->slot.path;
}

Selection IrPath::selection() const {
    // One lock covers both copies, so the path and the state belong to the same load.
    std::shared_lock guard(shared_->lock);
    return {shared_->slot.path, shared_->slot.state};
}

Decoded IrPath::try_decoded() const {
    std::shared_lock guard(shared_->lock, std::try_to_lock);
    if (!guard.owns_lock()) return {Decoded::Kind::Busy, nullptr};
    const LoadState& state = shared_->slot.state;
    if (std::holds_alternative<Loading>(state)) return {Decoded::Kind::Pending, nullptr};
    if (const auto* ready = std::get_if<Ready>(&state)) return {Decoded::Kind::Ready, *ready};
    // Empty and Failed look alike to the audio thread: there is no impulse to use.
    return {Decoded::Kind::None, nullptr};
}

void IrPath::persist_write(cs::Bytes& out) const {
    cs::StateField::write_field(out, valid_utf8(path()));
}

void IrPath::persist_read(cs::StateCursor& cursor) {
    auto text = cs::StateField::read_string(cursor);
    // A field that cannot be read leaves the current selection as it is.
    if (!text) return;
    // Restoring the same state must not reload the file: compare component by component.
    if (same_components(*text, path())) return;
    load(*text);
}

// Compares text only, without resolving links or "..".
bool same_components(const std::string& a, const std::string& b) { return components(a) == components(b); }

}  // namespace ir
