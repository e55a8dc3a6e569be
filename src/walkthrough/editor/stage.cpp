/*
 * Puts one owned Editor behind the Stage interface and passes the calls on to free functions that
 * share its state. headless_stage builds it and stops at the first failure. prepare() has to run
 * before manifest() has any text to give, and set_time() before a capture, because the ripples'
 * ages are measured against the time it sets.
 */
#include "walkthrough/editor/stage.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "layout/manifest.hpp"
#include "norve/utils/files.hpp"
#include "style.hpp"
#include "ui/tools.hpp"
#include "walkthrough/editor/actions.hpp"
#include "walkthrough/editor/artwork_check.hpp"
#include "walkthrough/editor/capture.hpp"

namespace walkthrough {

namespace {

class EditorStage final : public Stage {
public:
    explicit EditorStage(Editor editor) : editor_(std::move(editor)) {}

    FrameSize size() const override { return editor_.frame_size; }

    std::optional<std::string> prepare(const Timeline& timeline, const std::filesystem::path& output) override {
        if (timeline.initial_name)
            if (auto error = save_starting_preset(editor_, output, *timeline.initial_name)) return error;
        // Taken after the starting preset is in place, so the manifests describe the views with
        // that preset selected.
        manifests_ = view_manifests(editor_);
        return std::nullopt;
    }

    std::string manifest() const override { return manifests_; }

    void set_time(double t) override {
        editor_.ui_time = t;
        // The state is moved on by the difference from the last call, the first one counting from
        // 0: going from 1.5 to 1.75 advances it by 250,000,000 ns. A time earlier than the last
        // would give a negative step.
        editor_.state->advance(std::chrono::nanoseconds(std::llround((t - last_time_) * 1e9)));
        last_time_ = t;
    }

    std::optional<std::string> hover(const Cue& cue) override { return hover_menu_item(editor_, cue); }
    std::optional<std::string> perform(const Cue& cue, std::optional<PointerPath>& drag) override {
        // The qualifier is needed: inside the class the member of the same name hides the free
        // function.
        return walkthrough::perform(cue, editor_, drag);
    }
    std::optional<PointerPath> plan_approach(const Cue& cue, double now, double effective) override {
        return walkthrough::plan_approach(editor_, cue, now, effective);
    }
    std::optional<DragGesture> drag_gesture(uint32_t id) override { return walkthrough::drag_gesture(id, editor_); }
    bool pressed() const override { return editor_.pressed; }
    void move_pointer(Point to) override { walkthrough::move_pointer(editor_, to); }
    std::span<const uint8_t> capture() override {
        // Kept in a member because the returned span points into it; the next capture replaces the
        // pixels, so a caller must be done with them by then.
        frame_ = capture_frame(editor_);
        return frame_;
    }

private:
    Editor editor_;
    double last_time_ = 0;
    std::vector<uint8_t> frame_;
    std::string manifests_;
};

}  // namespace

std::variant<std::unique_ptr<Stage>, std::string> headless_stage(std::shared_ptr<params::ProParams> params,
                                                                 const std::string& initial_preset, float scale) {
    // Loaded ahead of the artwork check, which runs before headless_editor loads them again;
    // loading must therefore bear being repeated.
    style::load_fonts();
    if (auto error = check_artwork()) return *error;
    auto built = headless_editor(std::move(params), initial_preset, scale);
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    return std::make_unique<EditorStage>(std::move(std::get<Editor>(built)));
}

std::string view_manifests(Editor& editor) {
    std::map<std::string, layout::Manifest> manifests;
    for (const ui::Tab tab : {ui::Tab::Amp, ui::Tab::Pedals, ui::Tab::Cabinet}) {
        editor.state->tab = tab;
        const ui::Cache cache = editor.sync();
        // Resolved apart from with_interface, so the editor's carried widget state is not touched
        // by visiting the three tabs.
        layout::Manifest manifest = layout::resolve<ui::Message>(editor.state->layout_key(cache),
                                                                 [&] { return editor.state->compose(cache, false); });
        // The map sorts by view key, so the text follows key order and not tab order.
        manifests.emplace(manifest.view, std::move(manifest));
    }
    editor.state->tab = ui::Tab::Amp;
    std::string out = "{\n";
    size_t written = 0;
    for (const auto& [key, manifest] : manifests) {
        out += "  " + nlohmann::json(key).dump() + ": ";
        layout::write_manifest_pretty(out, manifest, 1);
        // The count is raised before the comparison: with three manifests the first two get a
        // comma and the third does not.
        out += ++written < manifests.size() ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

std::optional<std::string> save_starting_preset(Editor& editor, const std::filesystem::path& output, const std::string& name) {
    const auto folder = output / "preset-library";
    if (auto error = norve_utils::files::create_folders(folder)) return error->about(folder);
    auto library = std::make_shared<presets::Library>(presets::Library::with_user_root(presets::Library{}, folder));
    auto saved = library->save(folder / name, *editor.params);
    if (auto* error = std::get_if<presets::Message>(&saved)) return error->text;
    // Set only after the save succeeded, so a failure leaves the editor its old library. It must
    // come before the menu messages and the load, which look for the saved preset in it.
    editor.state->library = library;
    // Opening and closing the menu lists the new library's presets in it.
    for (const bool open : {true, false})
        forward_message(editor, ui::Message(ui::UiMessage(ui::message::Preset{ui::preset_action::Menu{open}})));
    return ui::load_preset_offline(*editor.state, std::get<presets::Entry>(saved).key, *editor.params);
}

}  // namespace walkthrough
