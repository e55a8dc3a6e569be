// Parameter primitives of the framework: ranges, the description record a host sees, and
// the three value cells (float, switch, choice).
//
// Every range is linear: floats map min..max onto 0..1, integer ranges map their whole
// steps onto 0..1. Value cells are single relaxed atomics, so any thread (host main, host
// audio, editor) may read or write them at any time without a lock or an allocation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <variant>

namespace norve_core {

struct LinearRange {
    double min;
    double max;
    bool operator==(const LinearRange&) const = default;
};

struct IntRange {
    int64_t min;
    int64_t max;
    bool operator==(const IntRange&) const = default;
};

using Range = std::variant<LinearRange, IntRange>;

double range_min(const Range& range);
double range_max(const Range& range);

// Rounds half away from zero to a whole number; NaN gives 0 and values beyond the signed
// 64-bit range saturate.
int64_t round_saturating(double value);

// Plain value to 0..1: NaN and empty ranges give 0, the rest is clamped.
double normalize(const Range& range, double plain);
// 0..1 to a plain value: NaN counts as 0; integer ranges round half away from zero.
double denormalize(const Range& range, double normalized);

namespace flags {
inline constexpr uint32_t automatable = 1u << 0;
inline constexpr uint32_t hidden = 1u << 1;
inline constexpr uint32_t read_only = 1u << 2;
inline constexpr uint32_t bypass = 1u << 3;
inline constexpr uint32_t sample_accurate = 1u << 4;  // split the audio block at a change
}  // namespace flags

// A parameter's MIDI controller assignment; this framework's marker for none is all 0xFF.
struct MidiAssignment {
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    bool operator==(const MidiAssignment&) const = default;
    bool is_none() const { return *this == MidiAssignment{}; }
};

enum class DisplayKind : uint8_t { Float = 0, Integer = 1, Switch = 2 };
enum class Unit : uint8_t { None = 0, Decibel = 1 };

struct ParamInfo {
    Range range;
    std::string name;
    std::string short_name;
    std::string group;
    double default_value;
    uint32_t id;
    uint32_t flags;
    MidiAssignment midi;
    DisplayKind display;
    Unit unit;
    bool operator==(const ParamInfo&) const = default;
};

// The host's unit text: "dB" for decibels, empty otherwise.
const char* unit_text(Unit unit);
// The host's step count: 0 for floats, 1 for switches, max - min for choices.
int64_t step_count(const ParamInfo& info);
// Display text of a plain value by the parameter's kind and unit.
std::string format_plain(const ParamInfo& info, double value);

enum class SmoothingStyle : uint8_t { None };

// Smoother of a float parameter. The only style in use is None: the parameter layer never
// smooths (signal blocks smooth where they need to), so snapping and rate changes alter
// nothing that is read.
// A state load snaps the smoothers on the thread that loads it while the audio thread may
// snap them when it applies a queued state, so the snapped value is a relaxed atomic.
struct Smoother {
    SmoothingStyle style = SmoothingStyle::None;
    double sample_rate = 44100.0;
    std::atomic<double> current{0.0};
    void snap(double value) { current.store(value, std::memory_order_relaxed); }
};

// One value cell with its description. Kinds differ only in how a plain value is stored.
class Param {
public:
    explicit Param(ParamInfo info) : info_(std::move(info)) {}
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const ParamInfo& info() const { return info_; }
    uint32_t id() const { return info_.id; }
    void rebase(uint32_t offset) { info_.id = (info_.id + offset) & 0xFFFFFFu; }

    virtual double get_plain() const = 0;
    virtual void set_plain(double value) = 0;
    double get_normalized() const { return normalize(info_.range, get_plain()); }
    void set_normalized(double n) { set_plain(denormalize(info_.range, n)); }
    std::string format(double value) const { return format_plain(info_, value); }

    virtual void snap_smoother() {}
    virtual void set_sample_rate(double) {}

private:
    ParamInfo info_;
};

// Float: non-finite values are ignored, the rest clamped to the range.
class FloatParam final : public Param {
public:
    explicit FloatParam(ParamInfo info);
    double get_plain() const override { return value_.load(std::memory_order_relaxed); }
    void set_plain(double value) override;
    float value() const { return static_cast<float>(get_plain()); }
    void snap_smoother() override { smoother_.snap(get_plain()); }
    void set_sample_rate(double rate) override { smoother_.sample_rate = rate; }

private:
    std::atomic<double> value_;
    Smoother smoother_;
};

// Switch: on exactly when the value is greater than 0.5 (0.5 itself and NaN are off).
class BoolParam final : public Param {
public:
    explicit BoolParam(ParamInfo info);
    double get_plain() const override { return value() ? 1.0 : 0.0; }
    void set_plain(double value) override { value_.store(value > 0.5, std::memory_order_relaxed); }
    bool value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> value_;
};

// Choice: rounded half away from zero (NaN gives 0), saturated, then clamped to the range.
class IntParam final : public Param {
public:
    explicit IntParam(ParamInfo info);
    double get_plain() const override { return static_cast<double>(value()); }
    void set_plain(double value) override;
    int64_t value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> value_;
};

}  // namespace norve_core
