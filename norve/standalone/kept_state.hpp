// The plug-in state that the standalone host keeps from one run to the next, "plugin.state"
// in its settings folder beside standalone.cfg: the state blob a plug-in host saves in its
// project (every parameter value and the persisted fields, such as file paths and a preset
// key), the very bytes --state reads. The program opens with the sound it had when it ended.
//
// At start, find() reads the file and checks that it is this plug-in's state. Whatever else
// is found there (a damaged or cut-off blob, another plug-in's or version's, not a regular
// file, unreadable) is renamed aside to a free sibling name and reported in one warning
// line, and the plug-in starts from its defaults: the file is never written over before it
// was read. --state and --preset win over the kept state (the host decides that).
//
// A player's dotfile manager may keep the file elsewhere and link it into place: the file
// is read through the link as it is written through it. What stands behind the link is the
// file: a damaged one is moved aside where it lies, beside the file the link names, and the
// link stays. A link that names nothing (after such a move, in a run that ended before it
// wrote, or made before the first run) is no state yet, and a write through it makes the
// file it names, as a shell's ">" does, when that file's folder exists; a failed write then
// names that file, not the link.
//
// While the program runs, a Keeper compares the live state with the one it saw last every
// CHECK_SECONDS and writes it once it has not changed for SETTLE_SECONDS (and at the latest
// LONGEST_WAIT_SECONDS after it first differed from the file, for a sound that never stops
// changing), so that a crash loses at most those seconds; flush() writes it when the program
// quits. Every write replaces the file through a temporary sibling, so the file is always a
// whole state. A failed write is told once, as a line for standard error and the log and as
// a sentence for the window (the host hands it to the plug-in's editor), until a write
// succeeds again.
//
// Main thread only, never the audio thread: the live state is serialised as a host's save
// does while audio runs (atomic values, persisted fields under their own locks), and the
// file system calls block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norve/shell/shell.hpp"

namespace norve_standalone::kept_state {

inline constexpr std::string_view FILE_NAME = "plugin.state";
// The sibling name of a file that could not be used: "plugin.state.unusable" (then "-2", ...).
inline constexpr std::string_view ASIDE_LABEL = "unusable";

inline constexpr double CHECK_SECONDS = 0.25;
inline constexpr double SETTLE_SECONDS = 3.0;
inline constexpr double LONGEST_WAIT_SECONDS = 10.0;

using Blob = std::vector<uint8_t>;

struct Found {
    std::optional<Blob> blob;            // the file's state, checked to be the plug-in's
    std::optional<std::string> warning;  // one "norve:" line when the file could not be used
    // False when an unusable file could not be moved aside: this run must not write over it.
    bool writable = true;
    bool operator==(const Found&) const = default;
};

// A write that failed: the "norve:" line for standard error and the log, and the sentence
// the window shows the player.
struct WriteFailure {
    std::string line;
    std::string notice;
    bool operator==(const WriteFailure&) const = default;
};

// What the file holds. A missing file is no state, without a warning.
Found find(const norve_shell::Shell& shell, const std::filesystem::path& file);

class Keeper {
public:
    // live: the plug-in's state now (the shell's save); on_disk: what the file holds (none
    // when there is no usable file); now: seconds on a steady clock.
    Keeper(std::function<Blob()> live, std::filesystem::path file, std::optional<Blob> on_disk, double now);

    // Compares and, when due, writes. The failure when a write failed (once until a write
    // succeeds again; a failed write is tried again SETTLE_SECONDS later).
    std::optional<WriteFailure> poll(double now);
    // Writes the live state now unless the file holds it already; the failure, if any.
    std::optional<WriteFailure> flush();

private:
    std::optional<WriteFailure> write(double now);

    std::function<Blob()> live_;
    std::filesystem::path file_;
    std::optional<Blob> written_;  // what the file holds
    Blob seen_;                    // the live state at the last check
    double changed_at_;            // when seen_ last changed
    std::optional<double> unwritten_since_;
    double next_check_;
    bool failure_told_ = false;
};

}  // namespace norve_standalone::kept_state
