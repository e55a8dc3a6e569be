/*
 * Turns the stored interface size into the window size the editor opens with, and words the
 * message for a GPU that cannot be used; the zoom scales the window and leaves the logical size
 * alone.
 */
#include "ui/editor_settings.hpp"

#include <cmath>
#include <fmt/format.h>

#include "user/interface.hpp"

namespace editor {

double zoom_factor(double percent) {
    const double zoom = percent / 100.0;
    return std::isfinite(zoom) && zoom > 0.0 ? zoom : 1.0;
}

EditorSettings editor_settings(double zoom) {
    EditorSettings settings;
    // An interface size of 150 percent gives zoom 1.5, so the window is 1296 x 714.
    settings.window_width = LOGICAL_WIDTH * zoom;
    settings.window_height = LOGICAL_HEIGHT * zoom;
    return settings;
}

EditorSettings opening_settings(const std::optional<std::filesystem::path>& maker_folder) {
    return editor_settings(zoom_factor(interface::load(maker_folder)));
}

std::string gpu_failure_message(const std::optional<std::string>& shown_log, std::string_view support_address) {
    if (shown_log && !shown_log->empty())
        return fmt::format("The editor cannot draw on this computer's graphics. Send the log at {} to {}.",
                           *shown_log, support_address);
    return fmt::format("The editor cannot draw on this computer's graphics. Write to {}.", support_address);
}

}  // namespace editor
