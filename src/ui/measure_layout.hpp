// Measuring the editor's real views: the tree the measuring pass lays out (the frame with
// the artwork switch as `hidden` and the scope always shown, under the open overlay panels)
// and the manifest of it. The editor measures each geometry key once for its own geometry
// cache; the standalone tools and the golden manifest test measure a prepared editor state
// the same way, so the committed manifests and the tools' files never disagree.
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

}  // namespace ui
