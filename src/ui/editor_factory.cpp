// The plug-in's editor factory: the editor object over the plug-in's parameter tree, run by
// the framework's frame driver in the editor host's window. It lives with the editor code
// (and links the GUI toolkit) so that the plug-in object itself, and everything that only
// processes sound, links no text shaping.
#include <optional>
#include <string>

#include "build_settings.hpp"
#include "norve/editor/editor_app.hpp"
#include "ui.hpp"
#include "maintenance/editor_log.hpp"
#include "lib.hpp"
#include "pin.hpp"
#include "style.hpp"
#include "ui/editor_settings.hpp"
#include "user/home.hpp"

namespace {

norve_editor::EditorSetup open_editor(const std::shared_ptr<norve_core::Params>& params) {
    return QuorvaAmpPro::editor(std::static_pointer_cast<params::ProParams>(params));
}

}  // namespace

norve_editor::EditorSetup QuorvaAmpPro::editor(const std::shared_ptr<params::ProParams>& params) {
    pin::keep_loaded();
    editor_log::install();
    // The editor's default face must be known to the text system before the editor host
    // starts measuring.
    style::load_fonts();
    const editor::EditorSettings settings = editor::opening_settings(home::maker_folder());
    norve_editor::EditorSetup setup;
    const norve_gui::Size logical{static_cast<float>(editor::LOGICAL_WIDTH), static_cast<float>(editor::LOGICAL_HEIGHT)};
    // The real services: the user's folders, the update notice, the file picker and the
    // opener; the clipboard is the editor window's, which the host puts in the context, and
    // the device snapshot is the standalone host's where one is published.
    setup.app = std::make_unique<norve_editor::EditorApp<ui::UiMessage>>(
        std::make_unique<ui::ProUi>(params, ui::Services::real()), params, logical,
        static_cast<float>(settings.window_width / settings.logical_width));
    const std::optional<std::filesystem::path> log = editor_log::path();
    setup.gpu_failure_message = editor::gpu_failure_message(
        log ? std::optional<std::string>(editor_log::shown(*log)) : std::nullopt, build_settings::SUPPORT_ADDRESS);
    return setup;
}

const norve_shell::PluginClass& quorva_plugin_class_with_editor() {
    static const norve_shell::PluginClass with_editor = [] {
        norve_shell::PluginClass plugin_class = quorva_plugin_class();
        plugin_class.editor = &open_editor;
        return plugin_class;
    }();
    return with_editor;
}
