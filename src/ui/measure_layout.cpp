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

}  // namespace ui
