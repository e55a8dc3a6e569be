// The metronome panel's actions on the shared metronome cells: stepping and clamping each
// setting, the typed tempo, tap tempo, wheel scrolling over the tempo, start and stop, and
// in the standalone application saving the settings after every store. The audio thread
// reads each cell on its own, so every write is a single store.
#include "ui.hpp"
#include "ui/visit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "metronome.hpp"
#include "metronome/settings.hpp"

namespace ui {

namespace {

// An optional "+" and one or more digits, within the u32 range.
std::optional<uint32_t> parse_tempo(std::string_view text) {
    // One leading plus is dropped, so "+120" reads as 120. A lone "+" becomes empty and is refused
    // by the next check, and "++5" fails in the loop at its second plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // The check runs after every digit, so v is at most 4294967295 before the next
        // multiplication by ten and the 64-bit sum cannot wrap, however long the text is.
        if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

// NaN has to be caught first: std::clamp would pass it through, and converting it to an integer is
// undefined. Both int32 limits are exact as doubles, so the clamped value fits the cast.
int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

// The sum is made in signed 64 bits, so a downward step from a small value does not wrap: value 1,
// step -3 and low 1 give -2, which is raised to 1. low must not be negative, because the result is
// cast to unsigned.
uint32_t stepped(uint32_t value, int64_t step, int64_t low, int64_t high) {
    return static_cast<uint32_t>(std::clamp(static_cast<int64_t>(value) + step, low, high));
}

}  // namespace

// Takes all four settings, so a caller that changes one passes the others as it has just read
// them. Values outside the limits are pulled in, not refused. A reader between two of the stores
// can see a new tempo beside the old beats, but each cell is within its limits by itself.
void ProUi::store_metronome(::metronome::Metronome& m, uint32_t tempo, uint32_t beats, uint32_t subdivision,
                            int32_t volume) {
    m.tempo.store(std::clamp<uint32_t>(tempo, ::metronome::TEMPO_MIN, ::metronome::TEMPO_MAX), std::memory_order_relaxed);
    m.beats.store(beats == 0 ? 1 : std::min<uint32_t>(beats, ::metronome::BEATS_MAX), std::memory_order_relaxed);
    m.subdivision.store(std::min<uint32_t>(subdivision, 3), std::memory_order_relaxed);
    m.volume_db.store(std::clamp(volume, ::metronome::VOLUME_MIN, ::metronome::VOLUME_MAX), std::memory_order_relaxed);
    // The settings file is written just in the standalone application, and after the stores, so it
    // is made from the clamped values. If the save fails, the cells keep their new values and the
    // failure goes to stderr.
    if (!standalone) return;
    std::optional<std::filesystem::path> path = ::metronome::settings_path(services.data_folder);
    if (!path) return;
    if (std::error_code failed = ::metronome::Settings::of(m).save(*path))
        std::fprintf(stderr, "could not save metronome settings to %s: %s\n", path->string().c_str(),
                     failed.message().c_str());
}

// Ends typing, and with commit also stores the draft. The result tells whether a draft existed,
// not whether its text was a usable number; Escape relies on that. The reset is needed because a
// moved-from optional still counts as holding a value.
bool ProUi::finish_typing(::metronome::Metronome& m, bool commit) {
    std::optional<std::string> draft = std::move(tempo_draft);
    tempo_draft.reset();
    if (!draft) return false;
    m.typing.store(false, std::memory_order_relaxed);
    if (commit) {
        // An emptied field parses to nothing, so the old tempo stays. A number outside the tempo
        // limits is clamped in store_metronome.
        if (std::optional<uint32_t> tempo = parse_tempo(*draft))
            store_metronome(m, *tempo, m.beats.load(), m.subdivision.load(), m.volume_db.load());
    }
    return true;
}

void ProUi::metronome_action(const metronome::MetronomeAction& action) {
    if (parameters == nullptr) return;
    ::metronome::Metronome& m = *parameters->metronome;
    using namespace metronome::action;
    // The draft starts from the current tempo and its presence is what marks typing in the editor.
    // The shared typing flag is raised here and lowered in finish_typing.
    if (std::holds_alternative<EditTempo>(action)) {
        tempo_draft = std::to_string(m.tempo.load(std::memory_order_relaxed));
        m.typing.store(true, std::memory_order_relaxed);
        return;
    }
    if (const TempoDraft* typed = std::get_if<TempoDraft>(&action)) {
        // Text that arrives after typing has ended is dropped, so it cannot bring the field back.
        if (!tempo_draft) return;
        // Keeps the first three digits and skips everything else: "1a2034" becomes "120".
        std::string digits;
        for (char c : typed->text)
            if (c >= '0' && c <= '9' && digits.size() < 3) digits.push_back(c);
        tempo_draft = digits;
        return;
    }
    if (std::holds_alternative<CommitTempo>(action)) {
        finish_typing(m, true);
        return;
    }
    if (std::holds_alternative<Escape>(action)) {
        // The first Escape while typing discards the draft and leaves the panel open; the next one
        // finds no draft and closes it.
        if (!finish_typing(m, false)) metronome_panel_open = false;
        return;
    }
    // Returns before the commit below, so this action leaves a draft as it is.
    if (std::holds_alternative<Nothing>(action)) return;

    // Every action that gets here first commits a typed tempo. This must come before the loads, so
    // the step applies to the typed number: with 120 typed, a press on plus gives 121, limits
    // permitting.
    finish_typing(m, true);
    const uint32_t tempo = m.tempo.load(std::memory_order_relaxed);
    const uint32_t beats = m.beats.load(std::memory_order_relaxed);
    const uint32_t subdivision = std::min<uint32_t>(m.subdivision.load(std::memory_order_relaxed), 3);
    const int32_t volume = m.volume_db.load(std::memory_order_relaxed);
    const auto tempo_step = [&](int64_t step) {
        store_metronome(m, stepped(tempo, step, ::metronome::TEMPO_MIN, ::metronome::TEMPO_MAX), beats, subdivision, volume);
    };
    std::visit(Visit{
                   [&](const Panel& p) { metronome_panel_open = p.open; },
                   [&](const StartStop&) {
                       // The exchange returns the previous value, so the generation goes up just
                       // when this call turned running from false to true.
                       if (m.running.load()) {
                           m.running.store(false);
                       } else if (!m.running.exchange(true)) {
                           m.start_generation.fetch_add(1);
                       }
                   },
                   [&](const Tempo& t) { tempo_step(t.step); },
                   [&](const Scroll& s) {
                       int32_t step = 0;
                       // In line units any movement counts as at least one step, rounded away from
                       // zero: 0.2 gives 1, -1.5 gives -2 and 0 gives 0.
                       if (s.delta.unit == norve_gui::ScrollDelta::Unit::Lines) {
                           const float y = s.delta.y;
                           step = std::isnan(y) ? 0 : saturate((y > 0 ? 1.0 : y < 0 ? -1.0 : 0.0) * std::ceil(std::fabs(double(y))));
                       } else {
                           // In pixel units 12 pixels make one step and the rest is carried to the
                           // next event: a remainder of 5 and a movement of 20 make 25, so 2 steps
                           // with 1 left over. Truncation goes toward zero, so slow scrolling adds
                           // up alike in both directions.
                           const float a = scroll_remainder + s.delta.y;
                           step = saturate(std::trunc(double(a) / 12.0));
                           scroll_remainder = a - 12.0f * static_cast<float>(step);
                       }
                       tempo_step(step);
                   },
                   [&](const Tap&) {
                       if (std::optional<uint32_t> bpm = tap_tempo.tap(services.clock.seconds()))
                           store_metronome(m, *bpm, beats, subdivision, volume);
                   },
                   [&](const Beats& b) {
                       store_metronome(m, tempo, stepped(beats, b.step, ::metronome::BEATS_MIN, ::metronome::BEATS_MAX),
                                       subdivision, volume);
                   },
                   [&](const Subdivision& s) {
                       store_metronome(m, tempo, beats, static_cast<uint32_t>(s.subdivision), volume);
                   },
                   [&](const Volume& v) {
                       // Volume is signed, so it cannot go through stepped, which returns an
                       // unsigned value.
                       store_metronome(m, tempo, beats, subdivision,
                                       static_cast<int32_t>(std::clamp<int64_t>(int64_t{volume} + v.step,
                                                                                ::metronome::VOLUME_MIN,
                                                                                ::metronome::VOLUME_MAX)));
                   },
                   [](const auto&) {},
               },
               action);
}

}  // namespace ui
