// Every outside effect the editor object has, in one bundle it is given at creation: the
// home and maker folders, the clock (with the frozen instant the offline tools step), the
// update-notice service, the file picker, the system opener, the clipboard and the audio
// device snapshot. The plug-ins and the standalone application use Services::real(); tests
// and tools replace single members, so the editor runs headless without a window, a
// dialog program or a network.
//
// A member left empty means "this editor has none": no notice service, no picker (a
// request fails with the picker's own sentence), no opener, no device snapshot (the
// plug-ins). The clipboard falls back to the editor window's clipboard in the plug-in
// context. Editor thread only, except what the picker's own thread does.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs.hpp"
#include "maintenance/release_notice.hpp"

namespace ui {

using Instant = std::chrono::steady_clock::time_point;

// The editor's time: the frozen instant when one is set, else the monotonic clock.
struct Clock {
    std::optional<Instant> frozen;
    std::function<Instant()> monotonic = [] { return std::chrono::steady_clock::now(); };

    Instant now() const { return frozen ? *frozen : monotonic(); }
    // Seconds of now() as a plain number, for components that count in seconds.
    double seconds() const { return std::chrono::duration<double>(now().time_since_epoch()).count(); }
};

// f32 seconds of a duration: whole seconds plus nanoseconds / 1e9, each part in single
// precision the way the animation code measures them.
float seconds_f32(std::chrono::nanoseconds d);

struct Services {
    std::optional<std::filesystem::path> data_folder;  // the per-user "Library" (user_folders.hpp)
    std::optional<std::filesystem::path> maker_folder;
    Clock clock;
    std::function<std::optional<release_notice::Notice>()> notice;
    // Opens a file dialog; nothing when it started (or one is open already), else the sentence.
    std::function<std::optional<std::string>(dialogs::Request)> pick;
    // The picker's answers that arrived since the last call, in order.
    std::function<std::vector<dialogs::PickerMessage>()> picked;
    std::function<std::optional<std::string>(std::string_view target)> browse;
    std::function<std::optional<std::string>(const std::filesystem::path&)> reveal;
    std::function<std::optional<std::string>()> show_notices;
    std::function<void(std::string text)> clipboard;

    // The real system: the user's folders, the monotonic clock, a started update check, the
    // native dialog picker, the system opener; the clipboard of the editor's window.
    static Services real();
};

}  // namespace ui
