// The plug-in's editor factory. It lives with the editor code (and links the GUI toolkit)
// so that the plug-in object itself, and everything that only processes sound, links no
// text shaping.
#include <optional>
#include <string>

#include "build_settings.hpp"
#include "maintenance/editor_log.hpp"
#include "lib.hpp"
#include "pin.hpp"
#include "style.hpp"
#include "ui/editor_settings.hpp"
#include "user/home.hpp"

namespace {

// Stands in for the editor until it exists: the editor's size at the opening zoom. The
// editor host clears every frame to the editor background, so there is nothing to draw.
class BackgroundEditor final : public norve_editor::App {
public:
    explicit BackgroundEditor(float zoom) : zoom_(zoom) {}
    norve_gui::Size logical_size() const override {
        return {static_cast<float>(editor::LOGICAL_WIDTH), static_cast<float>(editor::LOGICAL_HEIGHT)};
    }
    float zoom() const override { return zoom_; }
    bool update(const std::vector<norve_editor::WindowEvent>&, double) override { return false; }
    void draw(norve_gui::Painter&) override {}

private:
    float zoom_;
};

norve_editor::EditorSetup open_editor(const std::shared_ptr<norve_core::Params>& params) {
    return QuorvaAmpPro::editor(std::static_pointer_cast<params::ProParams>(params));
}

}  // namespace

norve_editor::EditorSetup QuorvaAmpPro::editor(const std::shared_ptr<params::ProParams>& params) {
    (void)params;
    pin::keep_loaded();
    editor_log::install();
    // The editor's default face must be known to the text system before the editor host
    // starts measuring.
    style::load_fonts();
    const editor::EditorSettings settings = editor::opening_settings(home::maker_folder());
    norve_editor::EditorSetup setup;
    setup.app = std::make_unique<BackgroundEditor>(static_cast<float>(settings.window_width / settings.logical_width));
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
