// Measuring the editor's real views: the tree the measuring pass lays out (the frame with
// the artwork switch as `hidden` and the scope always shown, under the open overlay panels)
// and the manifest of it. The editor measures each geometry key once for its own geometry
// cache; the standalone tools, the layout export and the golden manifest test measure a
// prepared editor state the same way, so the committed manifests and the tools' files never
// disagree.
#pragma once

#include <memory>

#include "layout/manifest.hpp"
#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

// The element the measuring pass lays out for the editor's current state.
Element measured_view(const ProUi& editor, const Cache& cache);

// The measuring pass over the editor's current view: its manifest under the layout key.
layout::Manifest resolve(const ProUi& editor, const Cache& cache);

// The manifest of one editor state over its own parameter tree, as the layout export writes
// it: a parameter cache read from the tree, one sync of the editor with it, then the
// measuring pass. The editor's artwork switch stays as the caller set it.
layout::Manifest measure_layout(ProUi& editor, const std::shared_ptr<params::ProParams>& tree);

// The four product views, whose manifests are committed (assets/layout/) and baked into the
// artwork.
struct ProductView {
    const char* key;
    Tab tab;
    bool use_irs;
};
inline constexpr ProductView PRODUCT_VIEWS[] = {
    {"amp", Tab::Amp, false},
    {"pedals", Tab::Pedals, false},
    {"cab-model", Tab::Cabinet, false},
    {"cab-ir", Tab::Cabinet, true},
};

// Puts an editor and its tree in a product view's state: pedal slots Green, Orange, Rodent,
// Comp, Chorus, Boost, Green, Orange, the view's tab and cabinet mode.
void show_product_view(ProUi& editor, params::ProParams& tree, const ProductView& view);

// The manifest of a product view: a fresh editor over a fresh parameter tree in the view's
// state as the plug-in shows it (not the standalone application), only the built-in presets
// listed, no panel open and the artwork switch off.
layout::Manifest measure_product_view(const ProductView& view);

}  // namespace ui
