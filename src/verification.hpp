// The image tools of the standalone program: `capture` and `preview` draw every
// verification case headless, check each frame and write it as a PNG; `validate-assets`
// checks the embedded artwork against the measured views; `export-overlays` writes each
// case's manifest and its native layer with transparency; `transition` renders the carousel
// moves frame by frame with a page that plays them back; `export-layout` writes the four
// views' manifests. Each runs once on the main thread, prints its results to `out`, and
// returns nothing or the one error that ended it; files written before an error stay.
//
// The pieces: verification/cases.hpp (states and cases), verification/headless.hpp (the
// GPU frame), verification/checks.hpp (the frame checks), verification/transition.hpp
// (the carousel moves and their page).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "artwork/package.hpp"
#include "layout/manifest.hpp"
#include "verification/cases.hpp"
#include "verification/checks.hpp"
#include "verification/headless.hpp"

namespace verification {

// The tree the measuring pass lays out and the overlay export draws: the editor's own
// widgets, with what the artwork paints left to it when the artwork flag is on.
norve_gui::Element<ui::Message> measured_tree(const ui::ProUi& editor, const ui::Cache& cache);
// The measuring pass over an editor state as it stands: the manifest of its current view.
layout::Manifest measure(const ui::ProUi& editor, const ui::Cache& cache);

// What the drawing tools start from: the scale checked against its range, the fonts loaded,
// `dir` made, the GPU device opened and every case built with its fixtures in dir/fixtures.
struct Prepared {
    Headless headless;
    std::vector<Case> cases;
};
std::variant<Prepared, std::string> prepare(const std::filesystem::path& dir, const ScaleRange& range, float scale);

// Draws and checks the matching cases into `dir` at `scale`, with the baked artwork or the
// plain widgets.
std::optional<std::string> capture(const std::filesystem::path& dir, bool artwork, const std::vector<std::string>& names,
                                   float scale, std::ostream& out);
// The artwork check, then capture with the artwork.
std::optional<std::string> capture_all(const std::filesystem::path& dir, const std::vector<std::string>& names,
                                       float scale, std::ostream& out);

// The four views measured and validated, and the embedded artwork (or `package`) checked
// against them.
std::optional<std::string> validate_artwork();
std::optional<std::string> validate_artwork(artwork::Bytes package);

// A case's manifest with the live control states: knob and slider values from the cache and
// the meters' levels from the telemetry.
layout::Manifest overlay_manifest(const ui::ProUi& editor, const ui::Cache& cache);
std::optional<std::string> export_overlays(const std::filesystem::path& dir, float scale, std::ostream& out);

// Writes "{view}.json" for the four views into `dir` and prints "{path} {fingerprint}".
std::optional<std::string> export_layout(const std::filesystem::path& dir, std::ostream& out);

}  // namespace verification
