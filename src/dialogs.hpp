// File dialogs and outside openers of the editor.
//
// A `Picker` shows one native file dialog at a time on a thread of its own ("Quorva file
// picker"), because a dialog waits for the user for as long as the user likes; its answer
// comes back through an unbounded channel that the editor's subscription drains. The thread
// is one of the process's background threads (background.hpp): stopping them closes an
// open dialog without an answer. The
// dialogs are the zenity program, the opener is xdg-open; both are started as child
// processes with an argument vector, never through a shell. Every operation that can fail
// returns a complete sentence for the editor's footer status line; one that could not start
// its program names that program.
//
// open(), show_notices() and browse() run on the editor's thread; the dialog thread only
// sends one message and clears busy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <variant>

#include "build_settings.hpp"
#include "ir.hpp"

namespace dialogs {

inline constexpr std::string_view DIALOG_PROGRAM = "zenity";
inline constexpr std::string_view OPEN_PROGRAM = "xdg-open";
inline constexpr std::string_view NOTICES_FILE = build_settings::NOTICES_FILE;

// Choose a WAV impulse response for one cabinet side, starting beside its current file.
struct ChooseIr {
    ir::Side side = ir::Side::Left;
    std::filesystem::path current;  // may be empty
};

// Save a preset: start folder (the user preset folder, where the save goes) and suggested
// file name. When the chosen name, once the save has given it the preset extension, names
// a file that is there, a question asks whether to replace it; Cancel answers as if the
// save dialog was cancelled.
struct SavePreset {
    std::filesystem::path folder;
    std::string file_name;
};

using Request = std::variant<ChooseIr, SavePreset>;

// Answers, delivered to the editor's update: the path is absent when the user cancelled.
// The editor's messages carry these two as they are (ui::message::IrPicked, PresetNamed).
struct IrPicked {
    ir::Side side = ir::Side::Left;
    std::optional<std::filesystem::path> path;
    bool operator==(const IrPicked&) const = default;
    auto fields() const { return std::tie(side, path); }
};
struct PresetNamed {
    std::optional<std::filesystem::path> path;
    bool operator==(const PresetNamed&) const = default;
    auto fields() const { return std::tie(path); }
};
// A dialog that could not be shown after all: the sentence for the footer.
struct PickerProblem {
    std::string text;
    bool operator==(const PickerProblem&) const = default;
};
using PickerMessage = std::variant<IrPicked, PresetNamed, PickerProblem>;

// Shared by the picker, its dialog thread and the subscription.
struct PickerEvents {
    std::atomic<bool> busy{false};
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<PickerMessage> queue;

    void send(PickerMessage message);
};

// The editor's end of the channel: yields each message as it arrives.
class Subscription {
public:
    explicit Subscription(std::shared_ptr<PickerEvents> events) : events_(std::move(events)) {}
    std::optional<PickerMessage> try_next();
    std::optional<PickerMessage> next(std::chrono::milliseconds timeout);

private:
    std::shared_ptr<PickerEvents> events_;
};

class Picker {
public:
    Picker();
    // Shows the dialog on its own thread. Nothing when it started, or when a dialog is
    // already open (the request is dropped); a sentence when no dialog can be shown.
    std::optional<std::string> open(Request request);
    Subscription subscription() const { return Subscription(events_); }
    bool busy() const { return events_->busy.load(); }

private:
    std::shared_ptr<PickerEvents> events_;
};

// Arguments for the dialog program (without the program name).
std::vector<std::string> dialog_arguments(const Request& request);
// Arguments of the question asked before a save replaces the existing file: Replace or Cancel.
std::vector<std::string> replace_question_arguments(const std::filesystem::path& file);

// The program's open-source notices, compiled in.
std::string_view notices_text();

// Writes the notices into this user's private temporary folder and opens them; nothing,
// or a sentence.
std::optional<std::string> show_notices();

// The private folder of this user under the system temporary folder: created with mode
// 0700, or an existing one accepted only when it is a real folder of this user that no
// one else can enter. Nothing when it cannot be had.
std::optional<std::filesystem::path> private_temp_folder();

// Opens a web address or file with the system opener, without waiting; nothing, or the
// sentence naming the opener that could not be started (dialogs/spawn.hpp).
std::optional<std::string> browse(std::string_view target);

}  // namespace dialogs
