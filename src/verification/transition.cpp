/*
 * Renders pedal carousel moves as numbered PNG frames and writes a page that plays them back. For
 * each move, render_move sets up the pedals, draws a reference editor already standing at the
 * destination, then steps a second editor through its transition by explicit progress instead of
 * the clock. The two must match exactly at rest. transition_frames runs the moves in turn on one
 * shared GPU context and passes the frame counts to carousel_page, which needs them to build the
 * file names.
 */
#include "verification/transition.hpp"

#include <cmath>
#include <fmt/format.h>
#include <ostream>

#include "norve/utils/escaped_text.hpp"
#include "style.hpp"
#include "verification.hpp"
#include "verification/files.hpp"

namespace verification {

namespace fs = std::filesystem;
namespace ids = params::ids;

namespace {

constexpr uint32_t GREEN = 1;
// Offsets from a slot's base parameter, which itself holds the model number. Each model has its
// own block of MODEL_STRIDE parameters, and the drive is the first of Green's block.
constexpr uint32_t GREEN_DRIVE = ids::MODEL_STRIDE * GREEN, GREEN_ENABLED = ids::MODEL_STRIDE * GREEN + ids::ENABLED;

// The pedals a move shows: for the empty and the bypass moves every slot is set first and
// the editor catches up, then one slot is switched on with its drive up.
void set_pedals(const CarouselMove& move, State& m) {
    // Shown keeps the pedals that state() set up.
    if (move.pedals == CarouselMove::Pedals::Shown) return;
    const bool empty = move.pedals == CarouselMove::Pedals::Empty;
    for (uint32_t s = 0; s < 8; ++s) {
        m.tree->set_plain(ids::pedal_base(s), empty ? 0 : GREEN);
        m.tree->set_plain(ids::pedal_base(s) + GREEN_ENABLED, 0);
    }
    // This sync sees the uniform slots only. The slot switched on below reaches the editor with
    // the later sync in render_move, which uses a newly made cache.
    m.ui->sync(cache_of(m.tree));
    const uint32_t base = ids::pedal_base(empty ? 1 : 0);
    m.tree->set_plain(base, GREEN);
    m.tree->set_plain(base + GREEN_ENABLED, 1);
    m.tree->set_normalized(base + GREEN_DRIVE, 0.9);
}

// Writes consecutive frames of one move as name-00.png, name-01.png and so on. The count rises
// only after a successful write, so it is both the next frame's number and the number of files
// written.
struct FrameWriter {
    Headless& headless;
    fs::path dir;
    std::string name;
    size_t count = 0;

    std::optional<std::string> write(const ui::ProUi& editor, const ui::Cache& cache) {
        const fs::path path = dir / fmt::format("{}-{:02}.png", name, count);
        if (auto error = write_png(path.string(), render_frame(headless, editor, cache), headless.width, headless.height))
            return error;
        ++count;
        return std::nullopt;
    }
};

}  // namespace

std::variant<size_t, std::string> render_move(Headless& h, const CarouselMove& move, const fs::path& dir, std::ostream& out) {
    // Writes the resting start frame, one frame per 60 Hz step, and a final frame at rest. A
    // failed write or a mismatch returns at once, leaving the frames already written in place.
    State m = state(1, move.from, false);
    m.ui->artwork = true;
    set_pedals(move, m);
    // The reference: a window opened at the destination over the same parameters.
    State e = state(1, move.to, false);
    // Both editors read the same parameters, telemetry and tuner tap, and are synced from the same
    // cache, so a difference in the final pictures comes from the editors' own state.
    e.ui->parameters = m.tree;
    e.ui->telemetry = m.tree->telemetry;
    e.ui->tuner_tap = m.tree->tap;
    e.tree = m.tree;
    e.ui->artwork = true;
    const ui::Cache cache = cache_of(m.tree);
    e.ui->sync(cache);
    const Pixels expected = render_frame(h, *e.ui, cache);
    m.ui->sync(cache);

    FrameWriter writer{h, dir, move.name};
    if (auto error = writer.write(*m.ui, cache)) return *error;
    m.ui->show_window(cache, move.to);
    // The duration is read through this optional next, so a move that did not start has to stop
    // here.
    if (!m.ui->transition) return std::string("A window change must start a carousel move");
    const float d = ui::seconds_f32(m.ui->transition->duration);
    // Rounding up makes the steps cover the whole duration. A move of 0.25 s takes 15 steps and
    // yields 17 files with the start and rest frames; 0.26 s takes 16 steps, the last one seeking
    // to about 1.03.
    const size_t steps = static_cast<size_t>(std::ceil(60.0f * d));
    for (size_t i = 1; i <= steps; ++i) {
        m.ui->seek_transition(static_cast<float>(i) / 60.0f / d);
        if (auto error = writer.write(*m.ui, cache)) return *error;
    }
    // Lands on exactly 1 whatever the last step's rounding gave, then syncs so that the editor is
    // at rest before the final frame and the comparison.
    m.ui->seek_transition(1.0f);
    m.ui->sync(cache);
    if (auto error = writer.write(*m.ui, cache)) return *error;

    // The comparison covers every byte with no tolerance. On a mismatch the reference is saved
    // beside the frames so the two can be compared by eye.
    if (render_frame(h, *m.ui, cache) != expected) {
        const fs::path path = dir / fmt::format("{}-expected.png", move.name);
        if (auto error = write_png(path.string(), expected, h.width, h.height)) return *error;
        // The slot in this message counts from 1, so a move to 1 reads as slot 2; the success line
        // below prints the window positions from 0.
        return fmt::format("{}: the scrolled window differs from a freshly opened window at slot {}; compare the last frame with {}",
                           move.name, move.to + 1, path.string());
    }
    out << fmt::format("{}/{}-*.png — {} frames, window {} to {} over {:.0f} ms\n",
                       norve_utils::escaped_text::escape(dir.native()), move.name, writer.count, move.from, move.to,
                       static_cast<double>(d) * 1000.0);
    return writer.count;
}

// The artwork is validated before the folder is made or the GPU opened, so stale artwork costs
// nothing. Any failing move ends the run before index.html is written, and a page therefore lists
// only moves that passed.
std::optional<std::string> transition_frames(const fs::path& dir, std::ostream& out) {
    style::load_fonts();
    if (auto error = validate_artwork()) return error;
    if (auto error = make_directory(dir)) return error;
    auto opened = headless_gpu(1.0f);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    std::vector<std::pair<std::string, size_t>> played;
    for (const CarouselMove& move : CAROUSEL_MOVES) {
        auto frames = render_move(std::get<Headless>(opened), move, dir, out);
        if (auto* error = std::get_if<std::string>(&frames)) return *error;
        played.emplace_back(move.name, std::get<size_t>(frames));
    }
    if (auto error = write_text(dir / "index.html", carousel_page(played))) return error;
    out << fmt::format("{}/index.html — plays them back\n", norve_utils::escaped_text::escape(dir.native()));
    return std::nullopt;
}

std::string carousel_page(const std::vector<std::pair<std::string, size_t>>& moves) {
    std::vector<std::string> pairs;
    // Each move becomes a script array entry such as ["up",17].
    for (const auto& [name, count] : moves) pairs.push_back(fmt::format("[\"{}\",{}]", name, count));
    // Doubled braces are fmt's escape for literal ones; the single pair in MOVES is the only
    // placeholder. The script pads frame numbers to two digits, which must stay in step with the
    // names FrameWriter gives. Playback holds a move's last frame for 600 ms before looping, and
    // half speed doubles that too.
    return fmt::format(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quorva Amp Pro — pedal carousel</title>
<style>
body {{ background: #14171a; color: #d4dbdd; font: 15px/1.5 system-ui, sans-serif; text-align: center; }}
img {{ display: block; width: 1080px; max-width: 100%; margin: 16px auto; }}
button {{ background: #1f2427; color: #d4dbdd; border: 1px solid #4a5356; border-radius: 6px; padding: 7px 14px; margin: 3px; }}
button.on {{ border-color: #f57333; }}
p {{ color: #87979b; }}
</style>
</head>
<body>
<img id="frame" alt="">
<div id="moves"></div>
<p><button id="half">Half speed</button><button id="pause" class="on">Pause</button><span id="position"></span></p>
<script>
const MOVES = [{}];
const frames = MOVES.map(([name, count]) => Array.from({{length: count}}, (_, i) => {{
  const image = new Image();
  image.src = `${{name}}-${{String(i).padStart(2, "0")}}.png`;
  return image;
}}));
let move = 0, frame = 0, playing = true, half = false, last = 0;
const img = document.getElementById("frame"), position = document.getElementById("position");
const buttons = MOVES.map(([name], i) => {{
  const b = document.createElement("button");
  b.textContent = name;
  b.onclick = () => {{ move = i; frame = 0; last = performance.now(); show(); }};
  document.getElementById("moves").appendChild(b);
  return b;
}});
function show() {{
  const [name, count] = MOVES[move];
  img.src = frames[move][frame].src;
  position.textContent = ` ${{name}} ${{frame + 1}}/${{count}}`;
  buttons.forEach((b, i) => b.classList.toggle("on", i === move));
}}
const halfButton = document.getElementById("half"), pauseButton = document.getElementById("pause");
halfButton.onclick = () => {{ half = !half; halfButton.classList.toggle("on", half); }};
pauseButton.onclick = () => {{
  playing = !playing;
  pauseButton.textContent = playing ? "Pause" : "Play";
  pauseButton.classList.toggle("on", playing);
}};
function tick(now) {{
  const count = MOVES[move][1];
  const step = (frame === count - 1 ? 600 : 1000 / 60) * (half ? 2 : 1);
  if (playing && now - last >= step) {{
    frame = (frame + 1) % count;
    last = now;
    show();
  }}
  requestAnimationFrame(tick);
}}
show();
requestAnimationFrame(tick);
</script>
</body>
</html>
)",
                       fmt::join(pairs, ","));
}

}  // namespace verification
