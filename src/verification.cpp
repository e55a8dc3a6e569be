/*
 * Renders editor cases off screen and compares several routes to the same picture. prepare sets up
 * the fonts, the output folder, the GPU and the cases; capture then sends each chosen case through
 * checked_frame and writes its image once the checks pass. validate_artwork works from measured
 * layouts and checks them against an artwork package, which capture_all does before it captures.
 * Errors travel as strings, and the first one ends the run.
 */
#include "verification.hpp"

#include <fmt/format.h>
#include <ostream>
#include <system_error>

#include "artwork/package.hpp"
#include "norve/utils/escaped_text.hpp"
#include "style.hpp"
#include "ui/measure_layout.hpp"
#include "verification/files.hpp"

namespace verification {

namespace fs = std::filesystem;

namespace {

// A kept still frame (telemetry zeroed, displays left out) with only the live displays
// drawn over it must equal the full frame: the live editor redraws just its displays.
std::optional<std::string> check_display_only(Headless& h, ui::ProUi& editor, const ui::Cache& cache, const Pixels& full,
                                              const std::string& case_name) {
    const telemetry::Snapshot saved = editor.telemetry_copy;
    // Zeroed for the still frame, then put back before the displays are drawn: they must show the
    // same values as the full frame, and the later checks read the telemetry again.
    editor.telemetry_copy = telemetry::Snapshot{};
    draw(h, editor.compose(cache, true), BACKGROUND);
    editor.telemetry_copy = saved;
    h.renderer->begin({h.width, h.height, h.scale});
    editor.draw_displays(cache, *h.renderer);
    // Passing no background leaves the still frame in place under the displays.
    h.renderer->render(*h.frame, std::nullopt);
    const Pixels displays = h.frame->read_rgba();
    // Counts pixels, not bytes: four RGBA bytes are compared at a time, and a difference in any of
    // them counts once. The match must be exact, with no tolerance.
    size_t differing = 0;
    for (size_t i = 0; i + 3 < std::min(full.size(), displays.size()); i += 4)
        differing += !std::equal(full.begin() + i, full.begin() + i + 4, displays.begin() + i);
    if (differing == 0) return std::nullopt;
    return fmt::format("A display-only frame differs from a full one in {} pixels: {}", differing, case_name);
}

// One case through every check; the frame on success.
std::variant<Pixels, std::string> checked_frame(Headless& h, Case& c, bool artwork) {
    ui::ProUi& editor = *c.ui;
    // The artwork flag and the sync come before anything is measured, so that the key, the layouts
    // and the drawings below describe the same state.
    editor.artwork = artwork;
    const ui::Cache cache = cache_of(c.tree);
    editor.sync(cache);
    // Geometry errors report the layout key, while pixel errors report the full case name with its
    // suffix.
    const std::string key = editor.layout_key(cache);
    const std::string name = key + c.suffix;

    // The geometry is worked out three times: by the CPU measurement, by a laid-out interface and
    // by the tree that is actually drawn. The CPU result is the reference for the other two, and
    // the pixel checks below look up their places in it, so they come after the comparison.
    const layout::Manifest cpu = measure(editor, cache);
    norve_gui::UserInterface<ui::Message> gpu_layout(editor.compose(cache, false), h.logical());
    const std::vector<layout::Component> gpu = layout::collect(gpu_layout);
    if (auto error = layout::Manifest::validate(cpu)) return *error;
    const ComponentMap expected = component_map(cpu.components);
    if (component_map(gpu) != expected) return fmt::format("CPU/GPU geometry differs: {}", key);

    Drawn full = draw(h, editor.compose(cache, false), BACKGROUND, true);
    if (component_map(full.components) != expected) return fmt::format("The drawn tree changed geometry: {}", key);

    // The comparison applies when there is baked artwork for this state and the editor is
    // uncovered.
    if (editor.baked(cache).first != nullptr && editor.uncovered())
        if (auto error = check_display_only(h, editor, cache, full.pixels, name)) return *error;
    // The four levels are input left, input right, output left and output right, the order in
    // which the utility strip indexes them.
    if (!editor.tuner_session) {
        std::array<float, 4> meters{};
        std::copy_n(editor.telemetry_copy.meters.begin(), meters.size(), meters.begin());
        if (auto error = check_meters(cpu.components, meters, full.pixels, h.width, h.height, h.scale, name)) return *error;
    }
    if (auto error = check_scope_trace(editor, cpu.components, full.pixels, h.scale, h.width))
        return fmt::format("{}: {}", *error, name);
    // full.pixels is a member, which a plain return would copy; the move hands over the whole
    // frame's buffer.
    return std::move(full.pixels);
}

}  // namespace

norve_gui::Element<ui::Message> measured_tree(const ui::ProUi& editor, const ui::Cache& cache) {
    return ui::measured_view(editor, cache);
}

layout::Manifest measure(const ui::ProUi& editor, const ui::Cache& cache) { return ui::resolve(editor, cache); }

std::variant<Prepared, std::string> prepare(const fs::path& dir, const ScaleRange& range, float scale) {
    // The scale is checked first, so a refused one leaves no folder behind.
    if (auto error = refused(range, scale)) return *error;
    style::load_fonts();
    if (auto error = make_directory(dir)) return *error;
    auto opened = headless_gpu(scale);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    auto built = cases(dir / "fixtures");
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    return Prepared{std::move(std::get<Headless>(opened)), std::move(std::get<std::vector<Case>>(built))};
}

std::optional<std::string> capture(const fs::path& dir, bool artwork, const std::vector<std::string>& names, float scale,
                                   std::ostream& out) {
    std::error_code ec;
    // Must be asked before prepare, which builds the fixtures. symlink_status does not follow
    // links, so even a dangling link counts as already there and is not removed later.
    const bool had_fixtures = fs::exists(fs::symlink_status(dir / "fixtures", ec));
    auto prepared = prepare(dir, CAPTURE_SCALES, scale);
    if (auto* error = std::get_if<std::string>(&prepared)) return *error;
    // A reference into prepared, which therefore has to outlive the loop. The next line moves out
    // the cases and leaves the headless part in place.
    Headless& h = std::get<Prepared>(prepared).headless;
    std::vector<Case> chosen = matching_cases(std::move(std::get<Prepared>(prepared).cases), names);
    if (chosen.empty()) {
        // The names are known only once the cases are built, fixtures and all; a capture of
        // nothing takes back the fixtures it made, which no image refers to.
        if (!had_fixtures) fs::remove_all(dir / "fixtures", ec);
        return fmt::format("No capture names match: {}", fmt::join(names, ", "));
    }

    const char* label = artwork ? "verified bake" : "placeholder artwork";
    for (Case& c : chosen) {
        auto frame = checked_frame(h, c, artwork);
        // The first failing case ends the capture; images written for earlier cases stay.
        if (auto* error = std::get_if<std::string>(&frame)) return *error;
        const fs::path path = dir / capture_file_name(c.full_name(), scale);
        if (auto error = write_png(path.string(), std::get<Pixels>(frame), h.width, h.height)) return error;
        out << fmt::format("{} — {}; CPU/GPU geometry agrees\n", norve_utils::escaped_text::escape(path.native()),
                           label);
        c.ui.reset();  // each case goes once its frame is written
    }
    return std::nullopt;
}

std::optional<std::string> capture_all(const fs::path& dir, const std::vector<std::string>& names, float scale,
                                       std::ostream& out) {
    // prepare checks the scale again, but asking here gives the answer before the artwork is
    // measured and validated.
    if (auto error = refused(CAPTURE_SCALES, scale)) return error;
    if (auto error = validate_artwork()) return error;
    return capture(dir, true, names, scale, out);
}

std::optional<std::string> validate_artwork() { return validate_artwork(artwork::embedded_package()); }

std::optional<std::string> validate_artwork(artwork::Bytes package) {
    // Text is measured with these fonts, so they are loaded before the first view; this function
    // can also run without prepare.
    style::load_fonts();
    std::vector<layout::Manifest> manifests;
    for (State& view : views()) {
        const ui::Cache cache = cache_of(view.tree);
        view.ui->sync(cache);
        manifests.push_back(measure(*view.ui, cache));
    }
    // Each manifest must be valid in itself before the package is compared with the whole set.
    for (const layout::Manifest& m : manifests)
        if (auto error = layout::Manifest::validate(m)) return error;
    return artwork::validate_manifests(package, manifests);
}

}  // namespace verification
