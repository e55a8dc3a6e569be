// User impulse-response files. An IrPath holds one cabinet path's choice of WAV file: the
// path, its loading state and the decoded Impulse. Copies of an IrPath share one state.
//
// load() stores the path at once and decodes on a short-lived thread ("Quorva IR loader",
// one of the process's background threads: background.hpp); every load increases the slot's
// generation, and a result is stored only while its generation is still the current one, so
// the last chosen file always wins. The audio thread polls with try_decoded(), which never
// waits; the editor and preset code read path() and selection(), which take the read lock. A
// detached holder stores paths only and never decodes (preset scanning). Every refusal of a
// file is a sentence the editor shows as is.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "norve/core/custom_state.hpp"
#include "wav.hpp"

namespace ir {

enum class Side { Left, Right };
const char* side_text(Side side);  // "Left" / "Right"

inline constexpr uint32_t MAX_SAMPLES = 16'777'216;
inline constexpr size_t SUMMARY_POINTS = 256;

// A decoded file; immutable and shared once built.
struct Impulse {
    std::string path;
    std::shared_ptr<const std::vector<float>> samples;  // interleaved by channel
    std::array<std::pair<float, float>, SUMMARY_POINTS> summary{};  // (min, max) per bucket, min <= 0 <= max
    uint32_t sample_rate = 0;
    uint16_t channels = 0;

    // Who reads the refusal: the editor's footer, or a command line (the path, a colon and
    // the system's words, "x.wav: No such file or directory").
    enum class Wording : uint8_t { Editor, CommandLine };
    // Decodes a WAV file; the impulse or the sentence that refuses the file.
    static std::variant<std::shared_ptr<const Impulse>, std::string> read(const std::string& path,
                                                                          Wording wording = Wording::Editor);
};

// The sentence for an error of the WAV reader.
std::string wav_error(const wav::Error& error);

// Why a WAV input is refused. The impulse loader and the offline render share the checks
// and word each refusal for their own reader: the editor's status line, a command line.
enum class Refusal : uint8_t {
    OnlyLocal,       // in the device folder, or not a regular file
    Unreadable,      // the reader's error (not found, access, other input/output, format)
    Layout,          // not mono or stereo, or a sample rate of 0
    NoSamples,
    TooLong,         // more samples than the caller takes
    Encoding,        // neither integer PCM of 1..32 bits nor 32-bit float
    Incomplete,      // fewer samples than declared, or not whole frames
    InvalidSamples,  // an infinite or NaN sample
};
struct InputError {
    Refusal refusal;
    wav::Error error;    // for Unreadable
    wav::Format format;  // what the header declares, once it was read
};

// A refused input as a command line says it: "<path>: <what is wrong>", the detail in
// brackets after it when there is one.
std::string command_line_message(const std::string& path, const InputError& e, std::string_view detail = {});

// Opens a WAV input with the checks every reader of one shares, in this order: not in the
// device folder (also through a link), readable, mono or stereo at a non-zero rate, some
// samples, at most max_samples, an encoding the reader decodes.
std::variant<wav::Reader, InputError> open_input(const std::string& path, uint32_t max_samples);

struct Empty {
    bool operator==(const Empty&) const = default;
};
struct Loading {
    bool operator==(const Loading&) const = default;
};
using Ready = std::shared_ptr<const Impulse>;
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
using LoadState = std::variant<Empty, Loading, Ready, Failed>;

struct Slot {
    std::string path;
    LoadState state = Empty{};
    uint64_t generation = 0;
};

struct Shared {
    std::shared_mutex lock;
    Slot slot;
    std::atomic<uint64_t> change_counter{0};
    bool detached = false;

    // Stores a loader's result when its generation is still the slot's.
    void finish(uint64_t generation, LoadState state);
};

// What the editor gets: copies of the path and the state (Ready shares the impulse).
struct Selection {
    std::string path;
    LoadState state;
};

// The audio thread's view of a path.
struct Decoded {
    enum class Kind { Busy, Pending, None, Ready };
    Kind kind = Kind::None;
    std::shared_ptr<const Impulse> impulse;  // set for Ready
};

// Whether a holder decodes the files it is given.
enum class Decoding { On, PathsOnly };

class IrPath final : public norve_core::custom_state::PersistField {
public:
    explicit IrPath(Decoding decoding = Decoding::On);

    // Selects a file (an empty path clears the selection) and starts decoding it.
    void load(const std::string& path);
    std::string path() const;
    Selection selection() const;
    // Never waits: Busy when a writer holds or waits for the lock.
    Decoded try_decoded() const;
    uint64_t change_counter() const { return shared_->change_counter.load(std::memory_order_acquire); }

    void persist_write(norve_core::custom_state::Bytes& out) const override;
    void persist_read(norve_core::custom_state::StateCursor& cursor) override;

private:
    std::shared_ptr<Shared> shared_;
};

// Body of the loader thread: decode, then store the result if still current.
void load_thread(std::string path, std::shared_ptr<Shared> shared, uint64_t generation);

// Whether two paths name the same components (repeated and trailing separators and "."
// components do not count).
bool same_components(const std::string& a, const std::string& b);

}  // namespace ir
