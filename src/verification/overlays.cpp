// The artwork's marketing overlays and the committed layout manifests: each case's
// manifest with live control states beside its native layer (the editor's own drawing
// without the artwork, with transparency), and the four views' manifests as files.
#include "verification.hpp"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <ostream>
#include <system_error>

#include "displays/meter.hpp"
#include "layout/json.hpp"
#include "style.hpp"
#include "ui/measure_layout.hpp"
#include "norve/utils/escaped_text.hpp"
#include "verification/files.hpp"

namespace verification {

namespace fs = std::filesystem;

namespace {

std::string pretty(const layout::Manifest& manifest) {
    std::string text;
    layout::write_manifest_pretty(text, manifest);
    return text;
}

}  // namespace

// Measures the editor, then overwrites the first control-state value of each parameter-bound
// component with the cache's value, or 0 when the cache has none. Components without a control
// state are left alone in that pass. Meters follow in a second pass, as their levels come from
// telemetry.
layout::Manifest overlay_manifest(const ui::ProUi& editor, const ui::Cache& cache) {
    layout::Manifest manifest = measure(editor, cache);
    for (layout::Component& c : manifest.components)
        if (c.control_state && c.parameter) (*c.control_state)[0] = static_cast<float>(cache.get(*c.parameter).value_or(0.0));
    const std::optional<telemetry::Snapshot> fresh = editor.telemetry->snapshot();
    // The reference points into fresh when there is a snapshot, so fresh must stay in scope
    // through the loop; otherwise the editor's own copy supplies the levels.
    const telemetry::Snapshot& levels = fresh ? *fresh : editor.telemetry_copy;
    for (layout::Component& c : manifest.components) {
        if (c.kind != "meter") continue;
        const uint32_t channel = displays::meter_channel(c.appearance);
        // The mask keeps the array index within 0 to 3, while meter_level gets the unmasked
        // channel. The whole state is replaced here, not just its first value.
        c.control_state = layout::ControlState{ui::meter_level(levels.meters[channel & 3], channel), 1.0f, 0.0f, 0.0f};
    }
    return manifest;
}

// Each case is synced, measured, validated, drawn and checked before its folder is made, so a case
// that fails a check writes nothing of its own. Folders finished for earlier cases stay on disk,
// and the first error ends the export.
std::optional<std::string> export_overlays(const fs::path& dir, float scale, std::ostream& out) {
    auto prepared = prepare(dir, OVERLAY_SCALES, scale);
    if (auto* error = std::get_if<std::string>(&prepared)) return *error;
    Headless& h = std::get<Prepared>(prepared).headless;
    for (Case& c : std::get<Prepared>(prepared).cases) {
        ui::ProUi& editor = *c.ui;
        editor.artwork = true;
        const ui::Cache cache = cache_of(c.tree);
        editor.sync(cache);
        const layout::Manifest manifest = overlay_manifest(editor, cache);
        if (auto error = layout::Manifest::validate(manifest)) return error;
        Pixels layer = draw(h, measured_tree(editor, cache), TRANSPARENT).pixels;
        // PNG stores straight alpha, while the layer drawn over a transparent clear holds colour
        // already multiplied by alpha; written as it is, soft edges would look too dark.
        unpremultiply(layer);
        const std::string name = c.full_name();
        if (auto error = check_scope_trace(editor, manifest.components, layer, h.scale, h.width))
            return fmt::format("{}: {}", name, *error);
        const fs::path folder = dir / name;
        if (auto error = make_directory(folder)) return error;
        if (auto error = write_text(folder / "layout.json", pretty(manifest))) return error;
        if (auto error = write_png((folder / "overlay.png").string(), layer, h.width, h.height)) return error;
        out << fmt::format("{} — native layer at {}×\n", norve_utils::escaped_text::escape(folder.native()),
                           scale_text(scale));
        // Frees this case's editor before the next one is drawn; the editor reference above
        // dangles from here on.
        c.ui.reset();
    }
    return std::nullopt;
}

std::optional<std::string> export_layout(const fs::path& dir, std::ostream& out) {
    if (auto error = make_directory(dir)) return error;
    // Fonts come before the views are measured, since text sizes depend on them.
    style::load_fonts();
    for (State& view : views()) {
        const layout::Manifest manifest = ui::measure_layout(*view.ui, view.tree);
        if (auto error = layout::Manifest::validate(manifest)) return error;
        const fs::path path = dir / fmt::format("{}.json", manifest.view);
        if (auto error = write_text(path, pretty(manifest))) return error;
        out << fmt::format("{} {}\n", norve_utils::escaped_text::escape(path.native()),
                           layout::Manifest::fingerprint(manifest));
    }
    return std::nullopt;
}

}  // namespace verification
