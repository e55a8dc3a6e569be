/*
 * Builds the editor states that the image tools draw. A case starts from state(), which makes a
 * fresh parameter tree and an editor over it; the code then changes parameters, telemetry, tuner
 * input or panel flags, and with_suffix moves the pair into a named Case. The meter, tuner and
 * running metronome cases pass samples through the engine, the tuner tap and the clicker instead
 * of drawing made-up readings. cases() runs these steps in a fixed order and returns the first
 * error in place of the list, so one missing fixture leaves no cases at all. The states share one
 * private preset folder, while generated fixtures go below the folder the caller names.
 */
#include "verification/cases.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <system_error>
#include <thread>

#include "build_settings.hpp"
#include "calibrate/recordings.hpp"
#include "commands.hpp"
#include "commands/render.hpp"
#include "engine.hpp"
#include "help.hpp"
#include "ir.hpp"
#include "metronome.hpp"
#include "metronome/clicker.hpp"
#include "presets.hpp"
#include "ui/devices.hpp"
#include "ui/tools.hpp"
#include "verification/files.hpp"
#include "verification/signals.hpp"

namespace verification {

namespace fs = std::filesystem;
namespace ids = params::ids;

namespace {

// The private user-preset folder of this process: mkdtemp makes it with mode 0700 and a
// name nobody can predict, so no preset file or link can be planted in it beforehand. It
// is removed with everything in it when the process ends.
struct PrivateFolder {
    // Stays empty when the temporary directory is unknown or the folder can't be made; state()
    // then shows no user presets, and the run goes on.
    std::optional<fs::path> path;
    PrivateFolder() {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        if (ec) return;
        // mkdtemp writes the final name over the six X characters in place, so it needs a writable
        // string, and the path may be taken from it only after the call succeeds.
        std::string name = (temp / "quorva-amp-pro-verification-presets-XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) path = fs::path(name);
    }
    // Uses the error_code form of remove_all because a filesystem error thrown out of a destructor
    // would end the process.
    ~PrivateFolder() {
        std::error_code ec;
        if (path) fs::remove_all(*path, ec);
    }
};

// Counted in samples, so the time per chunk follows the rate: 2400 samples last 50 ms at 48 kHz
// but about 54 ms at 44.1 kHz.
constexpr uint32_t TUNER_CHUNK = 2400;  // 50 ms at 48 kHz: one editor sync per chunk

// A parameter id with its value on the normalized scale; the stereo case reuses the pair for plain
// values and passes them to set_plain.
struct Normalized {
    uint32_t id;
    double value;
};

// Writes to the tree in list order, so a repeated id would end with its last value.
void set_normalized(params::ProParams& tree, std::initializer_list<Normalized> values) {
    for (const Normalized& v : values) tree.set_normalized(v.id, v.value);
}

// Takes the state by value and moves both owners out of it, so the case becomes the only holder of
// the editor and the caller's State must not be used afterwards.
Case with_suffix(State s, std::string suffix) { return {std::move(s.ui), std::move(s.tree), std::move(suffix)}; }

// Both sides selected, then polled until neither is loading: the left must hold the fixture,
// the right must have failed on its missing file.
std::optional<std::string> load_irs(params::ProParams& tree, const fs::path& fixtures) {
    // The order matters: the folder must exist before the fixture is written, and the fixture must
    // exist before canonical can resolve it.
    if (auto error = make_directory(fixtures)) return error;
    const fs::path left = fixtures / "Cabinet response.wav";
    if (auto error = write_ir_fixture(left)) return error;
    std::error_code ec;
    const fs::path canonical = fs::canonical(left, ec);
    if (ec) return fmt::format("{}: {}", left.string(), ec.message());
    if (auto error = tree.select_ir(0, canonical.string())) return error;
    // This file is never written. The call itself must still succeed, because the missing file has
    // to show up as a Failed state in the selection and not as an error here.
    if (auto error = tree.select_ir(1, (fixtures / "Missing right IR.wav").string())) return error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Both selections are copied once per pass, so the loading test and the result test below
        // look at the same pair of states.
        const ir::Selection l = tree.ir_left.selection(), r = tree.ir_right.selection();
        const bool loading = std::holds_alternative<ir::Loading>(l.state) || std::holds_alternative<ir::Loading>(r.state);
        if (!loading) {
            const auto* ready = std::get_if<ir::Ready>(&l.state);
            // Ready holds a pointer, so a left side that is Ready but holds null counts as a
            // failure too.
            if (ready == nullptr || *ready == nullptr || !std::holds_alternative<ir::Failed>(r.state))
                return "IR verification must show independent loaded and missing paths";
            return std::nullopt;
        }
        // Tested after the states, so a load that finishes during the last 5 ms sleep is still
        // accepted even if the five seconds have passed by then.
        if (std::chrono::steady_clock::now() >= deadline) return "IR verification loading timed out";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The metronome panel of the standalone application at 120 bpm in 4/4 with eighths. A
// running case plays 0.55 s of clicks so that the beat indicator moves as in playback.
void metronome_case(ui::ProUi& editor, params::ProParams& tree, bool running) {
    // The settings are stored before the clicker renders, since it reads tempo, beats and
    // subdivision from the same metronome object.
    editor.standalone = true;
    editor.metronome_panel_open = true;
    metronome::Metronome& m = *tree.metronome;
    m.tempo.store(120);
    m.beats.store(4);
    m.subdivision.store(static_cast<uint32_t>(metronome::Subdivision::Eighths));
    m.volume_db.store(-12);
    if (!running) return;
    // The generation goes up only on the change from stopped to running; a metronome that already
    // runs keeps its count.
    if (!m.running.exchange(true)) m.start_generation.fetch_add(1);
    // At 120 bpm a beat lasts 0.5 s, so 0.55 s ends shortly after the first beat has passed. The
    // rendered audio is dropped on return; only the metronome's own state is kept.
    constexpr size_t FRAMES = 26400;
    std::vector<float> left(FRAMES, 0.0f), right(FRAMES, 0.0f);
    float* channels[] = {left.data(), right.data()};
    metronome::Clicker clicker(SIGNAL_RATE);
    clicker.render(m, channels, 0, FRAMES);
}

// The two user presets of the preset-library cases, saved into a fresh folder below the
// fixtures; the library that lists them.
std::variant<std::shared_ptr<presets::Library>, std::string> user_library(const fs::path& fixtures) {
    // The folder is emptied first so that presets from an earlier run in the same fixtures
    // directory can't join the list. The result of the removal is not examined.
    std::error_code ec;
    const fs::path folder = fixtures / "presets";
    fs::remove_all(folder, ec);
    auto library = std::make_shared<presets::Library>(presets::Library::with_user_root(presets::Library(), folder));
    // Supplies the parameter values for both files: the default tree with the fixed pedals and IRs
    // off.
    State source = state(0, 0, false);
    // One preset lies directly in the folder and the other in the subfolder "Gigs", so the menu
    // has both levels to show.
    for (const fs::path& chosen : {folder / "Friday night rehearsal lead with the extra gain", folder / "Gigs" / "Clean verse"}) {
        auto saved = library->save(chosen, *source.tree);
        if (auto* m = std::get_if<presets::Message>(&saved)) return m->text;
    }
    return library;
}

// Matches kind and name together, so a factory preset of the same name isn't taken. The name must
// stay equal to the first one saved in user_library; otherwise the result is empty and cases()
// ends with an error.
std::optional<std::string> first_user_key(const presets::Library& library) {
    for (const presets::Entry& e : library.entries())
        if (e.kind == presets::EntryKind::User && e.name == "Friday night rehearsal lead with the extra gain") return e.key;
    return std::nullopt;
}

// The audio-device section's fixtures. "off" is the base the others copy and change; the
// names are what the section shows, kept as a user of each system would see them.
struct DeviceCase {
    const char* suffix;
    ui::devices::Devices devices;
};

std::vector<DeviceCase> device_cases() {
    using ui::devices::Devices;
    const std::string mic = "MacBook Pro Microphone", speakers = "MacBook Pro Speakers", umc = "UMC202HD 192k";
    // Has an output but no input chosen. The built-in and interface fixtures copy it, so a change
    // here changes them too.
    Devices off;
    off.inputs = {mic, umc};
    off.outputs = {speakers, umc};
    off.output = umc;
    // Starts from an empty value and not from "off", because the interface it reports as missing
    // must not appear in the device lists.
    Devices missing;
    missing.inputs = {mic};
    missing.outputs = {speakers};
    missing.output = speakers;
    missing.missing_input = missing.missing_output = umc;
    Devices built_in = off;
    built_in.input = mic;
    built_in.output = speakers;
    built_in.channels = 1;
    built_in.microphone_warning = true;
    Devices interface = off;
    interface.input = interface.output = umc;
    interface.route = ui::devices::route::Single{0};
    interface.channels = 2;
    const std::string array = "Microphone Array (Intel® Smart Sound Technology for Digital Microphones)";
    Devices windows;
    windows.inputs = {array, "Line In (Realtek(R) Audio)"};
    windows.outputs = {"Speakers (Realtek(R) Audio)", "Headphones (Realtek(R) Audio)"};
    windows.input = array;
    windows.output = "Speakers (Realtek(R) Audio)";
    windows.channels = 2;
    windows.microphone_warning = true;
    Devices asio;
    asio.inputs = asio.outputs = {"Focusrite USB ASIO", "ASIO4ALL v2"};
    asio.output = "Focusrite USB ASIO";
    asio.missing_input = "UMC ASIO Driver";
    asio.combined_interface = true;  // an ASIO driver serves input and output as one
    // "off" has to stay first: cases() takes the front element for the input-off case.
    return {{"-settings-devices-off", off},          {"-settings-devices-missing", missing},
            {"-settings-devices-built-in", built_in}, {"-settings-devices-interface", interface},
            {"-settings-devices-windows", windows},   {"-settings-devices-asio", asio}};
}

}  // namespace

// The cache is read from the tree on each call, so the view key follows parameters changed after
// the state was made, such as the choice between cabinet model and IRs.
std::string Case::full_name() const { return ui->layout_key(cache_of(tree)) + suffix; }

ui::Cache cache_of(const std::shared_ptr<params::ProParams>& tree) { return ui::Cache(tree); }

const std::optional<fs::path>& user_presets_folder() {
    // A function-local static is created on the first call and destroyed at normal process exit,
    // so every state gets the same folder and the files in it outlast the cases of a run.
    static const PrivateFolder folder;
    return folder.path;
}

State state(uint8_t tab, size_t first, bool use_irs) {
    auto tree = params::ProParams::create();
    // set_plain takes the Effect choice as it stands, so slot 0 gets 1 and slot 7 gets 2. These
    // values are set before the editor is built over the tree.
    for (uint32_t s = 0; s < 8; ++s) tree->set_plain(ids::pedal_base(s), PEDAL_SET[s]);
    tree->set_plain(ids::USE_IRS, use_irs ? 1.0 : 0.0);
    auto editor = std::make_unique<ui::ProUi>(tree, ui::Services{});
    editor->artwork = false;
    editor->tab = static_cast<ui::Tab>(tab);
    editor->carousel_first = first;
    presets::Library library;
    if (const std::optional<fs::path>& folder = user_presets_folder())
        library = presets::Library::with_user_root(std::move(library), *folder);
    else
        library.user_folder.reset();  // no private folder: no user presets rather than shared ones
    editor->library = std::make_shared<presets::Library>(std::move(library));
    // Must follow the assignment of the library, since the preset list is filled from the library
    // the editor now holds.
    editor->preset_state.list(*editor->library);
    return {std::move(editor), std::move(tree)};
}

std::vector<State> views() {
    // State holds a unique_ptr and can't be copied, so the vector is filled by push_back; a braced
    // list would need copies.
    std::vector<State> out;
    out.push_back(state(0, 0, false));
    out.push_back(state(1, 0, false));
    out.push_back(state(2, 0, false));
    out.push_back(state(2, 0, true));
    return out;
}

State signal_case(bool inverse) {
    State s = state(0, 0, false);
    // Drive and input level go opposite ways: the plain case has preamp drive 0.08 with tone
    // argument 1.034, the inverse case 0.92 with 0.025.
    set_normalized(*s.tree, {{ids::AMP + ids::PREAMP_DRIVE, inverse ? 0.92 : 0.08},
                             {ids::AMP + ids::POWER_AMP_DRIVE, inverse ? 0.12 : 0.88}});
    engine::Engine engine;
    const std::vector<float> in_left = decaying_tone(6.0f, inverse ? 0.025f : 1.034f);
    const std::vector<float> out_left = decaying_tone(4.0f, inverse ? 0.95f : 1.0f);
    // The right channel is a scaled copy, 0.45 of the left at the input and 0.7 at the output, so
    // the two sides of each meter pair can be told apart.
    std::vector<float> in_right(in_left.size()), out_right(out_left.size());
    for (size_t i = 0; i < in_left.size(); ++i) in_right[i] = in_left[i] * 0.45f;
    for (size_t i = 0; i < out_left.size(); ++i) out_right[i] = out_left[i] * 0.7f;
    // The readings are written into the tree's telemetry, which outlives the local engine.
    engine.observe(in_left, in_right, out_left, out_right, *s.tree->telemetry);
    s.tree->telemetry->oversampling.store(1);  // the engine reports 2x oversampling
    return s;
}

void open_case_tuner(ui::ProUi& editor, params::ProParams& tree) {
    // The editor must share the tree's own tap, because tuner_case writes its samples to that one.
    editor.tuner_tap = tree.tap;
    editor.open_tuner(true);
}

Case tuner_case(std::string suffix, const std::vector<float>& samples, double rate) {
    State s = state(1, 0, false);
    open_case_tuner(*s.ui, *s.tree);
    const ui::Cache cache = cache_of(s.tree);
    // Each chunk is followed by a sync so that the tuner display develops step by step as in use.
    // For example, 5000 samples give chunks of 2400, 2400 and 200 with three syncs. With no
    // samples the loop doesn't run and the tuner stays as it was opened.
    for (size_t at = 0; at < samples.size(); at += TUNER_CHUNK) {
        const size_t n = std::min<size_t>(TUNER_CHUNK, samples.size() - at);
        s.tree->tap->write(static_cast<float>(rate), samples.data() + at, n);  // only while open
        s.ui->sync(cache);
    }
    return with_suffix(std::move(s), std::move(suffix));
}

std::optional<std::string> write_ir_fixture(const fs::path& path) {
    constexpr size_t FRAMES = 2048;
    std::vector<float> left(FRAMES), right(FRAMES);
    // The first frame is set by hand as the impulse; the formula would give 0 on the left, where
    // the sine starts at zero.
    left[0] = 0.9f;
    right[0] = 0.5f;
    for (size_t n = 1; n < FRAMES; ++n) {
        const float fn = static_cast<float>(n);
        // Falls to about 0.37 after 320 frames and below 0.002 at frame 2047, so the tail is
        // nearly silent where the file ends.
        const float decay = std::exp(-fn / 320.0f);
        left[n] = 0.65f * decay * std::sin(0.21f * fn);
        right[n] = 0.5f * decay * std::cos(0.17f * fn);
    }
    return render::write_stereo(path, 48000, left, right);
}

std::vector<float> after_attack(const std::vector<float>& recording, double rate) {
    // At 48 kHz the skip is 312000 samples. The minimum keeps it within a shorter clip, for which
    // the result is empty.
    const size_t skip = std::min(recording.size(), static_cast<size_t>(std::floor(6.5 * rate)));
    return {recording.begin() + static_cast<std::ptrdiff_t>(skip), recording.end()};
}

fs::path tuner_recording(const fs::path& project_root) {
    // The variable's value is used as it stands, so a relative path there starts from the working
    // directory and not from the project root.
    if (const char* env = std::getenv("QUORVA_TUNER_RECORDING")) return fs::path(env);
    return project_root / "verification" / "tuner" / "low-e-ringing.wav";
}

std::variant<std::vector<Case>, std::string> cases(const fs::path& fixtures) {
    std::vector<Case> out;
    for (State& view : views()) out.push_back(with_suffix(std::move(view), ""));

    // With slot 5 first, only slots 5, 6 and 7 are left to show: the end of the carousel.
    out.push_back(with_suffix(state(1, 5, false), "-last"));
    {
        State s = state(1, 0, false);
        const ui::Cache cache = cache_of(s.tree);
        // Brings the editor up to date with the tree before the move begins. Seeking to 0.5 then
        // holds the move at its middle, so the image doesn't depend on elapsed time.
        s.ui->sync(cache);
        s.ui->show_window(cache, 1);
        s.ui->seek_transition(0.5f);
        out.push_back(with_suffix(std::move(s), "-transition"));
    }

    struct Placement {
        const char* suffix;
        // The values live in an array tied to `placements` below. Copying a Placement copies only
        // a reference to them, so it must not outlive that table.
        std::initializer_list<Normalized> values;
    };
    const Placement placements[] = {
        {"-placement", {{204, 1.0}, {205, 0.5}, {206, 1.0}, {304, 0.0}, {305, 0.35}, {306, 0.0}}},
        {"-played", {{204, 0.72}, {205, 0.38}, {206, 0.55}, {304, 0.28}, {305, 0.62}, {306, 0.44}}},
    };
    for (const Placement& p : placements) {
        State s = state(2, 0, false);
        set_normalized(*s.tree, p.values);
        out.push_back(with_suffix(std::move(s), p.suffix));
    }
    {
        State s = state(2, 0, false);
        // The flag is stored straight into the telemetry; no signal runs in this case.
        s.tree->telemetry->mono.store(true);
        out.push_back(with_suffix(std::move(s), "-mono"));
    }
    {
        State s = state(2, 0, false);
        set_normalized(*s.tree, {{204, 0.72}, {205, 0.38}, {206, 0.55}, {304, 0.1}, {305, 0.9}, {ids::CABINET_LINK, 1.0}});
        out.push_back(with_suffix(std::move(s), "-linked"));
    }
    {
        State s = state(2, 0, true);
        // Returns only once the left side has loaded and the right has failed, so the image can't
        // catch a loading state.
        if (auto error = load_irs(*s.tree, fixtures)) return *error;
        out.push_back(with_suffix(std::move(s), "-loaded-missing"));
    }
    {
        State s = state(0, 0, false);
        s.ui->status_text = std::string(help::knob(ids::AMP + ids::POWER_AMP_TIGHT));
        // These are plain values, not normalized ones: 6.5 and -0.25 lie outside 0 to 1, so they
        // must go through set_plain.
        constexpr Normalized plain[] = {{150, 0.18}, {155, 0.3}, {158, -0.12}, {159, 0.22}, {160, 0.16},
                                        {161, -0.25}, {152, 0.08}, {105, 6.5},  {100, 4.5}};
        for (const Normalized& v : plain) s.tree->set_plain(v.id, v.value);
        out.push_back(with_suffix(std::move(s), "-stereo"));
    }

    // The first factory preset, shown plainly and with the preset menu open.
    std::optional<std::string> factory;
    for (const presets::Entry& e : state(0, 0, false).ui->library->entries())
        if (e.kind == presets::EntryKind::Factory) {
            factory = e.key;
            break;
        }
    if (!factory) return std::string("The shipped library must contain at least one factory preset");
    for (const bool menu : {false, true}) {
        State s = state(0, 0, false);
        if (auto error = ui::load_preset_offline(*s.ui, *factory, *s.tree)) return *error;
        if (menu) {
            s.ui->preset_menu_open = true;
        } else {
            s.ui->status_text = "The amount of distortion in the power amp stage (a.k.a. amp volume). The plugin "
                                "adjusts the output level to compensate.";
        }
        out.push_back(with_suffix(std::move(s), menu ? "-preset-menu-factory" : "-preset"));
    }

    // A long user preset name, loaded and then modified, with the hover help and in the menu.
    auto library = user_library(fixtures);
    if (auto* error = std::get_if<std::string>(&library)) return *error;
    for (const bool menu : {false, true}) {
        State s = state(0, 0, false);
        // Replaces the library made by state(). Both cases share this one and so list the same two
        // saved presets.
        s.ui->library = std::get<std::shared_ptr<presets::Library>>(library);
        const std::optional<std::string> key = first_user_key(*s.ui->library);
        if (!key) return std::string("The saved verification preset is not listed");
        if (auto error = ui::load_preset_offline(*s.ui, *key, *s.tree)) return *error;
        // Set after the load, so that the tree differs from the preset just loaded; set before it,
        // the change would be replaced by the saved value.
        s.tree->set_plain(ids::AMP + ids::LOW, 7.0);
        s.ui->preset_hover = !menu;
        s.ui->preset_menu_open = menu;
        out.push_back(with_suffix(std::move(s), menu ? "-preset-menu" : "-preset-long"));
    }

    for (const bool inverse : {false, true}) out.push_back(with_suffix(signal_case(inverse), inverse ? "-signal-inverse" : "-signal"));
    {
        State s = signal_case(false);
        // The signal still fills the telemetry, so the image shows hidden displays and not empty
        // ones.
        s.ui->displays_shown = false;
        out.push_back(with_suffix(std::move(s), "-displays-off"));
    }

    out.push_back(tuner_case("-tuner-idle", {}, SIGNAL_RATE));
    out.push_back(tuner_case("-tuner-settling", settling_pluck(), SIGNAL_RATE));
    out.push_back(tuner_case("-tuner-in-tune", in_tune_pluck(), SIGNAL_RATE));
    {
        const fs::path path = tuner_recording(commands::project_root());
        auto clip = calibrate::load_clip(path);
        // An unreadable recording ends the whole list with its path in the message.
        if (auto* error = std::get_if<std::string>(&clip)) return fmt::format("Tuner recording {}: {}", path.string(), *error);
        const calibrate::Loaded& loaded = std::get<calibrate::Loaded>(clip);
        // The clip's own rate serves both the skip and the tap, so the pitch stays right whatever
        // rate the file has.
        out.push_back(tuner_case("-tuner-real-pluck", after_attack(loaded.clip, loaded.rate), loaded.rate));
    }

    {
        State s = state(0, 0, false);
        s.ui->settings_open = true;
        s.ui->notice = release_notice::Notice{"2.1.0", fmt::format("{}/products/quorva-amp-pro", build_settings::WEB_ADDRESS)};
        out.push_back(with_suffix(std::move(s), "-settings-update"));
    }
    const std::vector<DeviceCase> devices = device_cases();
    for (const DeviceCase& d : devices) {
        State s = state(0, 0, false);
        s.ui->settings_open = true;
        s.ui->devices = d.devices;
        out.push_back(with_suffix(std::move(s), d.suffix));
    }
    {
        State s = state(0, 0, false);
        s.ui->devices = devices.front().devices;  // no input running, settings closed
        out.push_back(with_suffix(std::move(s), "-input-off"));
    }

    struct Metronome {
        uint8_t tab;
        bool running;
        const char* suffix;
    };
    constexpr Metronome metronomes[] = {{0, true, "-metronome"}, {1, true, "-metronome-pedals"}, {2, false, "-metronome-stopped"}};
    for (const Metronome& m : metronomes) {
        State s = state(m.tab, 0, false);
        metronome_case(*s.ui, *s.tree, m.running);
        out.push_back(with_suffix(std::move(s), m.suffix));
    }
    {
        State s = state(0, 0, false);
        metronome_case(*s.ui, *s.tree, false);
        // Only the text being typed is 96; the stored tempo remains 120.
        s.ui->tempo_draft = "96";
        out.push_back(with_suffix(std::move(s), "-metronome-typing"));
    }
    return out;
}

}  // namespace verification
