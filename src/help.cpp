/*
 * Answers help lookups from constant tables, choosing the text by parameter id, control, or slot
 * and effect. An id passes through range tests that lead to the pedal rules, the cabinet rows or a
 * searched list, and ends at a general hint when nothing matches. The knob lookup builds on the
 * parameter lookup and adds a sentence for ids with a Spread twin. Views returned here point to
 * literals or to strings built once in function-local statics, so callers may keep them without
 * copying while the program runs; only the import message is a fresh string.
 */
#include "help.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "params.hpp"

namespace help {

namespace {

// The seven cabinet-path rows (Size, Speaker, Closed Back, Microphone, Position, Distance,
// Tilt), then one row per Control in declaration order.
constexpr std::string_view TABLE[] = {
    "The number of speakers and speaker diameter. 4×12: four speakers in a grid, each 12 inches in diameter.",
    "The type of speaker. These names are associated with typical British-made guitar cab speakers.",
    "Open the back of the cabinet to extend the low end. Close it for a tighter sound.",
    "The type of microphone. Dyn.: dynamic, presence boost polar. Cond.: condenser, flat polar. Rib.: ribbon, "
    "flat figure-8.",
    "Microphone distance out from the speaker centre toward its edge. Decrease for a brighter tone. Increase for a "
    "darker, less even tone.",
    "Microphone distance back from the speaker. Decrease for a brighter tone.",
    "Microphone angle relative to the speaker direction. Increase for a fuller tone.",
    // Controls
    "Show the amplifier: pre amp, tone stack, power amp and reverb.",
    "Show the eight pedal slots in front of the amplifier.",
    "Show the cabinet model, impulse responses and stereo mix.",
    "Select a preset. Input level and the cabinet on/off switch are not part of presets.",
    "Load the previous preset in the list.",
    "Load the next preset in the list.",
    "Create a new preset by choosing its file location (save as).",
    "Save changes made to the currently selected preset.",
    "Open the preset directory in the file browser. There you can rename and delete your presets.",
    "Scroll the pedal chain one slot towards the guitar.",
    "Scroll the pedal chain one slot towards the amplifier.",
    "Toggle the button off to bypass the pedal.",
    "Move this pedal to the neighbouring slot.",
    "Use the built-in cabinet model.",
    "Load impulse responses instead of using the built-in cabinet model.",
    "Disable cabinet emulation. In this case you should use a cabinet plugin after this plugin.",
    "Select the impulse response file to load into this channel.",
    "Remove the impulse response from this channel.",
    "Drag the microphone: up and down for Position, left and right for Distance. Scroll to tilt it.",
    "Oversample the tube stages for a cleaner top end: click to cycle Auto, 1x, 2x and 4x. Auto holds the same "
    "internal rate on any host; lower factors save power.",
    "Show or hide the live scope and meters. Hiding them saves CPU.",
    "Open the tuner. Turn on Mute output in it to silence the amplifier while tuning.",
    "The pitch of A4 that every note is named against, from 425 to 455 Hz. Applies to every instance.",
    "Silence the output while the tuner is open. Applies to every instance.",
    "Settings: interface size, updates and support links.",
    "Close this panel.",
    "Settings: audio devices, interface size, updates and support links.",
    "Make the whole window larger or smaller. Remembered on this computer, not in presets or projects.",
    "The input your guitar is plugged into, or Off.",
    "The output you listen through. Remembered on this computer.",
    "The ASIO interface, for input and output both. Remembered on this computer.",
    "Which of the input's channels the amplifier hears: one for a guitar, or a pair.",
    "Show the metronome. Space starts and stops it.",
    "Play or stop the click. Space does the same.",
    "Tempo in beats per minute, 30 to 300: click the number to type one, or use − and + or scroll.",
    "Tap in time, at least twice, to set the tempo.",
    "Beats in a bar. The first beat is accented.",
    "Add quieter clicks between the beats.",
    "The click's level. It is added after the amplifier.",
    "Copy this installation's version, system and host for a support request.",
};
// Splits TABLE in two: rows 0 to 6 are reached by the last two digits of a cabinet id, the later
// ones by a Control's value plus this offset. Adding a cabinet row means changing this number as
// well.
constexpr size_t CABINET_ROWS = 7;
// Ties the table's length to the last Control, so a forgotten row, or a missing comma that joins
// two literals into one, stops the build. It relies on CopyDiagnostics staying the last
// enumerator, and it checks only the count: two rows in swapped places still compile.
static_assert(std::size(TABLE) == CABINET_ROWS + static_cast<size_t>(Control::CopyDiagnostics) + 1);

// A searched row rather than an indexed one: the ids have gaps, and the lookup compares each in
// turn, so the order of the rows is free. Were an id listed twice, the first row would win.
struct ParameterText {
    uint32_t id;
    std::string_view text;
};

// Global and amplifier parameters; ids missing here (10, 11, the Spread twins) have none.
constexpr ParameterText PARAMETERS[] = {
    {0, "The guitar signal level. Set it so a light strum peaks about one third of the way up the input meter with "
        "a single coil, about two thirds with a humbucker."},
    {1, "The overall output level. This does not affect the amplifier distortion; it behaves like a post fader."},
    {2, "The level a note must reach to open the gate. A ringing note is turned down as it decays, and the gate "
        "closes 9 dB below it. Increase for noisy pickups."},
    {3, "How quickly the gate may close, from 10 ms to one second; a ringing note closes as slowly as it decays. "
        "The gate always opens at once."},
    {4, "Toggle the button off to disable cabinet emulation."},
    {5, "Toggle to load impulse responses instead of using the built-in cabinet model."},
    {6, "Affects the amount of upper mids boost. Sculpts the natural resonance of a guitar speaker in the upper "
        "mids."},
    {7, "Affects the speaker cone rigidity. Increase for extended highs, decrease for a more subdued tone."},
    {8, "Shifts the left and right channel levels. The impact is reduced when the width is low."},
    {9, "The amount of stereo width. Turn down to average the left and right channels into a mono signal."},
    {12, "Link the right path to the left: both use the left cabinet, microphone and placement."},
    {100, "The amount of distortion in the pre amp stage (a.k.a. amp gain). The plugin adjusts the output level to "
          "compensate."},
    {101, "Affects the electronic drift. Increase for a more defined modern tone. Decrease for more touch "
          "sensitivity."},
    {102, "Affects the tube overhead. Decrease to remove harsh artifacts from the tube distortion. Increase for a "
          "very overdriven effect."},
    {103, "The number of pre amp tubes. Each tube is voiced differently and can bring out more low end or tighter "
          "distortion. 5.1 adds a cold bias."},
    {104, "How much of the lows are cut out from the pre amp stage. Decrease for a fuller tone. Increase for a "
          "vintage effect."},
    {105, "The amount of distortion in the power amp stage (a.k.a. amp volume). The plugin adjusts the output "
          "level to compensate."},
    {106, "Affects the electronic drift. Increase for a more defined attack."},
    {107, "The amount of compression caused by the voltage supply. Most audible at high power drive settings."},
    {108, "The amount of bass going into the power amp. Increase for a fuller sound. Decrease for more definition "
          "and more brightness."},
    {109, "The amount of mids going into the power amp. Increase for a punchier, more aggressive tone, and for "
          "sustain at high power drive."},
    {110, "The amount of high end going into the power amp. Increase for a brighter tone. Decrease to reduce harsh "
          "distortion noise."},
    {111, "The amount of signal in the higher mids. Increase for more definition, more detail. Decrease to reduce "
          "brittle harshness."},
    {112, "Blend tone stack circuits: 1 low mids scoop · 2 emphasized upper mids · 3 bright scoop."},
    {113, "The amount of reverb to blend with the power amp's dry signal."},
    {114, "The duration of the reverberation."},
};

// Belongs to local id 0 of a slot, which is why the pedal lookup tests for zero before it splits
// the id into digits.
constexpr std::string_view EFFECT_CHOICE =
    "Choose the effect in this slot. None leaves the slot empty; bypass keeps an effect's settings.";

// Mix, Out and Enabled: the same for every effect model.
constexpr std::string_view PEDAL_COMMON[] = {
    "The amount of the pedal's output to blend with the unaltered guitar signal.",
    "The output level of the pedal. Increase for a larger signal going into the amp, leading to more distortion.",
    "Toggle the button off to bypass the pedal.",
};

// The two knobs of each effect model, Green to Boost.
constexpr std::array<std::string_view, 2> MODEL_KNOBS[] = {
    {"The amount of overdrive added to the signal.", "Decrease for a darker tone, increase for more highs."},
    {"The amount of distortion added to the signal.",
     "Decrease for a darker tone, increase for more highs. Usually kept under 5.0."},
    {"The amount of fuzz added to the signal.", "Decrease for a darker tone, increase for more highs."},
    {"The compression threshold level. Sweep down until the output level starts to decrease. Use the output to "
     "compensate.",
     "Increase for slower \"pumping\" compression. Decrease for faster compression which controls sharp "
     "transients."},
    {"The LFO rate of the chorus. Decrease for a drifting sound. Increase for an oscillating sound.",
     "Affects how audible the effect is. Large values can sound metallic. Choose a good sound, then use the mix "
     "control to dial in the strength."},
    {"The level added or removed from the signal.", "The frequency at which the signal is boosted or cut."},
};

// Same order as MODEL_KNOBS. Effect numbers start at 1, with 0 for an empty slot, so the name at
// index i belongs to effect i + 1.
constexpr std::string_view EFFECT_NAMES[] = {"Green", "Orange", "Rodent", "Comp", "Chorus", "Boost"};

constexpr size_t SLOTS = 8;
// Must equal the number of EFFECT_NAMES. The slot texts are laid out in groups of LAST_EFFECT + 1,
// here 7, and a different count would shift every group after the first.
constexpr uint64_t LAST_EFFECT = 6;

}  // namespace

// Control values must run without gaps from 0 in the table's order: value 0 reads row 7, the first
// after the cabinet rows. There is no fallback text here, so the argument has to be a declared
// Control.
std::string_view text(Control control) { return TABLE[CABINET_ROWS + static_cast<size_t>(control)]; }

// Formatted on the first call and kept, since the function returns a view and a temporary string
// would be gone before the caller read it. The language makes that first initialisation safe
// between threads.
std::string_view default_text() {
    static const std::string text = fmt::format(
        "Drag a knob · Shift for fine adjustment · {0}-drag for stereo width · Right-click to reset · "
        "{0}-right-click to clear width",
        WIDTH_MODIFIER);
    return text;
}

// The range tests come before the search because pedal and cabinet ids repeat per slot and per
// path, and so have no rows in PARAMETERS. An unknown id is not an error: it gets the general
// hint, and the result is never empty.
std::string_view parameter(uint32_t id) {
    if (id >= 1000 && id < 1800) return pedal(id);
    // Two blocks of a hundred ids share the same seven rows. Id 305 gives 305 % 100 = 5, the
    // Distance text, just as 205 does. Id 207 fails the row test and goes on to the search, which
    // has no such id and ends in the general hint.
    if (id >= 200 && id < 400 && id % 100 < CABINET_ROWS) return TABLE[id % 100];
    auto row = std::find_if(std::begin(PARAMETERS), std::end(PARAMETERS), [&](const auto& p) { return p.id == id; });
    return row != std::end(PARAMETERS) ? row->text : default_text();
}

// Takes a full id or one already local to its slot. A full id loses its slot number first; in what
// remains, the tens digit picks the effect model and the units digit the knob. Id 1231 becomes 31,
// so model row 3 - 1 = 2 and knob 1: the fuzz's tone text. Id 1234 becomes 34, whose units digit 4
// selects the bypass text that all models share.
std::string_view pedal(uint32_t id) {
    uint32_t local = id >= 1000 ? (id - 1000) % 100 : id;
    if (local == 0) return EFFECT_CHOICE;
    uint32_t knob = local % 10;
    if (knob >= 2 && knob <= 4) return PEDAL_COMMON[knob - 2];
    // The lower bound keeps local / 10 - 1 from wrapping below zero, and the upper one keeps it
    // within the six model rows. A seventh effect needs a new row here and a higher limit.
    if (local >= 10 && local < 70 && knob < 2) return MODEL_KNOBS[local / 10 - 1][knob];
    return default_text();
}

// The texts for twinned ids are joined once, on first use, from the parameter text and the
// modifier hint. Any other id passes straight to parameter(), so callers can use this for every
// knob without checking for a twin.
std::string_view knob(uint32_t id) {
    static const std::map<uint32_t, std::string> texts = [] {
        std::map<uint32_t, std::string> m;
        for (uint32_t twin : params::ids::SPREAD_TWINNED)
            m.emplace(twin, fmt::format("{} {}-drag for stereo width.", parameter(twin), WIDTH_MODIFIER));
        return m;
    }();
    auto found = texts.find(id);
    // The view refers to a string owned by the map, which is constant once built, so later calls
    // cannot invalidate it.
    return found != texts.end() ? std::string_view(found->second) : parameter(id);
}

// Both arguments count from 0 while the shown slot number counts from 1. The 8 x 7 = 56 sentences
// are built together on the first call, so later calls only compute an index and format nothing.
std::string_view slot(uint64_t slot, uint64_t effect) {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list;
        for (size_t s = 0; s < SLOTS; ++s) {
            // The empty text opens each group so that effect 0 lands on it and effects 1 to 6 land
            // on the names that follow.
            list.push_back(fmt::format("Slot {}: empty. Show it with its neighbours.", s + 1));
            for (auto name : EFFECT_NAMES) list.push_back(fmt::format("Slot {}: {}. Show it with its neighbours.", s + 1, name));
        }
        return list;
    }();
    // A slot past the last shows the last slot's text rather than reading past the list.
    uint64_t s = std::min<uint64_t>(slot, SLOTS - 1);
    // Slot 2 with effect 3 reads 2 * 7 + 3 = 17, "Slot 3: Rodent". The effect is limited
    // separately from the slot: an unlimited 7 would reach the next slot's empty text, whereas
    // here it shows the last effect's name.
    return texts[s * (LAST_EFFECT + 1) + std::min(effect, LAST_EFFECT)];
}

// Returned by value because the text depends on the count, so the caller owns it. Zero and one
// have their own sentences, which leaves the plural form for 2 and above.
std::string imported(uint64_t count) {
    if (count == 0) return "No 1.3 presets to import.";
    if (count == 1) return "Imported 1 preset from 1.3.";
    return fmt::format("Imported {} presets from 1.3.", count);
}

}  // namespace help
