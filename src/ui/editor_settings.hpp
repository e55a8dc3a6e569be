// What the editor host is given when the editor opens: the logical size, the window size at
// the interface zoom the user chose, and the message shown when the GPU cannot be used.
// Plain functions of their inputs; the editor factory calls them on the host's main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

inline constexpr double LOGICAL_WIDTH = 864.0;
inline constexpr double LOGICAL_HEIGHT = 476.0;

// The settings the editor host is given when the editor opens.
struct EditorSettings {
    double logical_width = LOGICAL_WIDTH;
    double logical_height = LOGICAL_HEIGHT;
    double window_width = LOGICAL_WIDTH;
    double window_height = LOGICAL_HEIGHT;
    double min_width = 1.0;
    double min_height = 1.0;
    bool resizable = false;
    bool maximisable = false;
    bool power_of_two_sizes = false;
    std::string default_font = "PT Sans Regular";
    bool operator==(const EditorSettings&) const = default;
};

// Interface size percent to zoom: percent / 100 when that is positive and finite, else 1.
double zoom_factor(double percent);
// Logical size 864 x 476, window = logical size x zoom.
EditorSettings editor_settings(double zoom);
// The settings the editor opens with: the zoom from the interface size file in the maker
// folder (100 percent without a folder, a readable file or an accepted size).
EditorSettings opening_settings(const std::optional<std::filesystem::path>& maker_folder);
// What the editor host shows when the GPU cannot be used. shown_log is the log file's
// shown path (home folder as "~"); absent or empty gives the short form.
std::string gpu_failure_message(const std::optional<std::string>& shown_log, std::string_view support_address);

}  // namespace editor
