#include "ui/measure_layout.hpp"

#include "ui/frame.hpp"
#include "ui/panels.hpp"

namespace ui {

Element measured_view(const ProUi& editor, const Cache& cache) {
    // The scope's rectangle is part of every layout, with or without a scene.
    return layered(editor, ui::editor(editor, cache, editor.artwork, true), cache);
}

layout::Manifest resolve(const ProUi& editor, const Cache& cache) {
    return layout::resolve<Message>(editor.layout_key(cache), [&] { return measured_view(editor, cache); });
}

layout::Manifest measure_layout(ProUi& editor, const std::shared_ptr<params::ProParams>& tree) {
    const Cache cache(tree);
    editor.sync(cache);
    return resolve(editor, cache);
}

void show_product_view(ProUi& editor, params::ProParams& tree, const ProductView& view) {
    constexpr double EFFECTS[] = {1, 2, 3, 4, 5, 6, 1, 2};
    for (uint32_t s = 0; s < 8; ++s) tree.set_plain(params::ids::pedal_base(s), EFFECTS[s]);
    tree.set_plain(5, view.use_irs ? 1.0 : 0.0);
    editor.tab = view.tab;
}

layout::Manifest measure_product_view(const ProductView& view) {
    auto tree = params::ProParams::create();
    ProUi editor(tree, Services{});
    show_product_view(editor, *tree, view);
    // The user's own presets would change the preset bar's text.
    editor.library->user_folder.reset();
    editor.preset_state = PresetState{};
    editor.preset_state.list(*editor.library);
    // The plug-in's views, also when a standalone tool measures them.
    editor.standalone = false;
    editor.artwork = false;
    return measure_layout(editor, tree);
}

}  // namespace ui
