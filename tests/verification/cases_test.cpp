// The verification states and cases: the signals they are fed, the fixture they write, the
// views and names they produce, and the private user-preset folder every state lists.
#include "verification/cases.hpp"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "help.hpp"
#include "presets.hpp"
#include "ui/measure_layout.hpp"
#include "support/temp_folder.hpp"
#include "verification/signals.hpp"
#include "wav.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// The states' private folder is made below the temporary directory on first use: point that
// at this test's own folder before anything asks, so the test never touches the shared one.
TempFolder& temp_root() {
    static TempFolder folder;
    return folder;
}
const bool tmpdir_set = [] { return ::setenv("TMPDIR", temp_root().path().c_str(), 1) == 0; }();

TEST(Signals, LengthsAndShapes) {
    struct Row {
        const char* name;
        std::vector<float> samples;
        size_t length;
        size_t first_sound;  // the first sample that is not silence
    };
    const Row rows[] = {
        {"decaying tone", verification::decaying_tone(6.0f, 1.0f), 192000, 1},
        {"settling pluck", verification::settling_pluck(), 165600, 9600},
        {"in-tune pluck", verification::in_tune_pluck(), 187200, 9600},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(r.samples.size(), r.length) << r.name;
        for (size_t i = 0; i < r.first_sound; ++i) ASSERT_EQ(r.samples[i], 0.0f) << r.name << " " << i;
        float peak = 0;
        for (float s : r.samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f) << r.name;
        EXPECT_LT(peak, 1.01f) << r.name;
    }
}

TEST(Signals, TheToneRestartsEveryFourTenthsOfASecondAndDecays) {
    const std::vector<float> tone = verification::decaying_tone(4.0f, 0.95f);
    // A quarter period of 1 kHz at 48 kHz is 12 samples: the sine's peak.
    EXPECT_FLOAT_EQ(tone[12], std::exp(-12.0f / 48000.0f * 4.0f) * 0.95f);
    EXPECT_EQ(tone[19200 + 12], tone[12]);
    EXPECT_LT(std::fabs(tone[19200 - 36]), tone[12] * 0.25f);  // nearly decayed before the restart
}

TEST(Fixture, TheImpulseResponseFile) {
    TempFolder dir;
    ASSERT_EQ(verification::write_ir_fixture(dir / "ir.wav"), std::nullopt);
    auto opened = wav::Reader::open((dir / "ir.wav").string());
    ASSERT_TRUE(std::holds_alternative<wav::Reader>(opened));
    wav::Reader& reader = std::get<wav::Reader>(opened);
    EXPECT_EQ(reader.format(), (wav::Format{2, 48000, 32, wav::SampleFormat::Float}));
    std::vector<float> samples;
    for (std::vector<float> block(512);;) {
        auto read = reader.read_samples(block);
        ASSERT_TRUE(std::holds_alternative<size_t>(read));
        if (std::get<size_t>(read) == 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + std::get<size_t>(read));
    }
    ASSERT_EQ(samples.size(), 2u * 2048);
    EXPECT_EQ(samples[0], 0.9f);
    EXPECT_EQ(samples[1], 0.5f);
    EXPECT_EQ(samples[2], 0.65f * std::exp(-1.0f / 320.0f) * std::sin(0.21f));
    EXPECT_EQ(samples[3], 0.5f * std::exp(-1.0f / 320.0f) * std::cos(0.17f));
}

TEST(States, TheFourViewsInOrder) {
    std::vector<std::string> keys;
    for (const verification::State& s : verification::views()) {
        keys.push_back(s.ui->layout_key(verification::cache_of(s.tree)));
        EXPECT_FALSE(s.ui->artwork);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"amp", "pedals", "cab-model", "cab-ir"}));
}

TEST(States, UserPresetsComeFromAPrivateFolderOfThisRun) {
    ASSERT_TRUE(tmpdir_set);
    // What another user or an earlier run could leave at the old fixed place.
    const fs::path fixed = temp_root() / "quorva-amp-pro-verification-presets";
    auto planted = presets::Library::with_user_root(presets::Library(), fixed)
                       .save(fixed / "Planted", *params::ProParams::create());
    ASSERT_TRUE(std::holds_alternative<presets::Entry>(planted));

    const std::optional<fs::path>& folder = verification::user_presets_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), temp_root().path());
    EXPECT_NE(*folder, fixed);
    struct stat info {};
    ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const verification::State s = verification::state(0, 0, false);
    EXPECT_EQ(s.ui->library->user_folder, *folder);
    for (const presets::Entry& e : s.ui->library->entries()) EXPECT_NE(e.kind, presets::EntryKind::User) << e.key;
    EXPECT_EQ(&verification::user_presets_folder(), &folder);  // one folder per run
}

// Everything below shares one build of the case list: it feeds the tuner and the engine.
class Cases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fixtures_ = new TempFolder;
        auto built = verification::cases(fixtures_->path());
        if (auto* error = std::get_if<std::string>(&built)) {
            error_ = *error;
            return;
        }
        cases_ = new std::vector<verification::Case>(std::move(std::get<std::vector<verification::Case>>(built)));
    }
    static void TearDownTestSuite() {
        delete cases_;
        delete fixtures_;
    }
    void SetUp() override { ASSERT_NE(cases_, nullptr) << error_; }
    static const verification::Case& named(const std::string& name) {
        for (const verification::Case& c : *cases_)
            if (c.full_name() == name) return c;
        throw std::runtime_error("no case " + name);
    }
    static inline TempFolder* fixtures_ = nullptr;
    static inline std::vector<verification::Case>* cases_ = nullptr;
    static inline std::string error_;
};

TEST_F(Cases, NamesInTableOrder) {
    std::vector<std::string> names;
    for (const verification::Case& c : *cases_) names.push_back(c.full_name());
    const std::vector<std::string> expected = {
        "amp", "pedals", "cab-model", "cab-ir", "pedals-last", "pedals-transition", "cab-model-placement",
        "cab-model-played", "cab-model-mono", "cab-model-linked", "cab-ir-loaded-missing", "amp-stereo",
        "amp-preset", "amp-preset-menu-factory", "amp-preset-long", "amp-preset-menu", "amp-signal",
        "amp-signal-inverse", "amp-displays-off", "pedals-tuner-idle", "pedals-tuner-settling",
        "pedals-tuner-in-tune", "pedals-tuner-real-pluck", "amp-settings-update", "amp-settings-devices-off",
        "amp-settings-devices-missing", "amp-settings-devices-built-in", "amp-settings-devices-interface",
        "amp-settings-devices-windows", "amp-settings-devices-asio", "amp-input-off", "amp-metronome",
        "pedals-metronome-pedals", "cab-model-metronome-stopped", "amp-metronome-typing"};
    EXPECT_EQ(names, expected);
}

TEST_F(Cases, EveryStateHoldsTheSameEightPedals) {
    for (const verification::Case& c : *cases_) {
        // The factory preset brings pedals of its own.
        if (c.suffix == "-preset" || c.suffix == "-preset-menu-factory") continue;
        for (uint32_t s = 0; s < 8; ++s)
            EXPECT_EQ(c.tree->get_plain(params::ids::pedal_base(s)), verification::PEDAL_SET[s]) << c.full_name() << " slot " << s;
    }
}

TEST_F(Cases, SetUpsTakeHold) {
    EXPECT_FLOAT_EQ(named("pedals-transition").ui->carousel_position(), 0.875f);
    const verification::Case& idle = named("pedals-tuner-idle");
    ASSERT_TRUE(idle.ui->tuner_session);
    EXPECT_EQ(idle.tree->tap->written.load(), 0u);
    EXPECT_EQ(idle.tree->tap->open_count.load(), 1u);
    EXPECT_EQ(named("pedals-tuner-settling").tree->tap->written.load(), 165600u);
    EXPECT_EQ(named("cab-model-linked").tree->get_normalized(params::ids::CABINET_LINK), 1.0);
    EXPECT_TRUE(named("cab-model-mono").tree->telemetry->mono.load());
    EXPECT_EQ(named("amp-signal").tree->telemetry->oversampling.load(), 1u);
    EXPECT_GT(named("amp-signal").tree->telemetry->meters[2].load(), named("amp-signal-inverse").tree->telemetry->meters[0].load());
    EXPECT_TRUE(named("amp-preset-long").ui->preset_modified());
    EXPECT_TRUE(named("amp-preset-menu").ui->preset_menu_open);
    EXPECT_EQ(named("amp-settings-update").ui->notice->page, "https://www.kestrune.example/products/quorva-amp-pro");
    struct Metronome {
        const char* name;
        bool running;
    };
    for (const Metronome m : {Metronome{"amp-metronome", true}, Metronome{"cab-model-metronome-stopped", false},
                              Metronome{"amp-metronome-typing", false}}) {
        const verification::Case& c = named(m.name);
        EXPECT_TRUE(c.ui->standalone && c.ui->metronome_panel_open) << m.name;
        EXPECT_EQ(c.tree->metronome->running.load(), m.running) << m.name;
        EXPECT_EQ(c.tree->metronome->tempo.load(), 120u) << m.name;
        EXPECT_EQ(c.tree->metronome->volume_db.load(), -12) << m.name;
    }
    EXPECT_EQ(named("amp-metronome-typing").ui->tempo_draft, "96");
    // The device section: the settings cases open it; the input-off case has no input running
    // and the panel closed.
    const verification::Case& interface = named("amp-settings-devices-interface");
    EXPECT_TRUE(interface.ui->settings_open);
    ASSERT_TRUE(interface.ui->devices);
    EXPECT_EQ(interface.ui->devices->route, ui::devices::Route(ui::devices::route::Single{0}));
    const verification::Case& off = named("amp-input-off");
    EXPECT_FALSE(off.ui->settings_open);
    ASSERT_TRUE(off.ui->devices);
    EXPECT_FALSE(off.ui->devices->input);
    EXPECT_EQ(off.ui->devices->output, "UMC202HD 192k");
    // It shows the state: the Input knob reads OFF and the footer says how to choose one.
    const layout::Manifest shown = ui::measure_layout(*off.ui, off.tree);
    std::map<std::string, std::string> texts;
    for (const layout::Component& c : shown.components)
        if (c.text) texts[c.id] = *c.text;
    EXPECT_EQ(texts["parameter.0.value"], "OFF");
    EXPECT_EQ(texts["footer.help"], help::INPUT_OFF);
}

struct Failure {
    const char* name;
    std::function<void(const fs::path& fixtures)> arrange;
    std::string message_start;
};

TEST(CaseFailures, ReportWhatWentWrong) {
    const Failure rows[] = {
        {"the right IR exists",
         [](const fs::path& f) {
             fs::create_directories(f);
             ASSERT_EQ(verification::write_ir_fixture(f / "Missing right IR.wav"), std::nullopt);
         },
         "IR verification must show independent loaded and missing paths"},
        {"no tuner recording",
         [](const fs::path& f) { ::setenv("QUORVA_TUNER_RECORDING", (f / "none.wav").c_str(), 1); },
         "Tuner recording "},
    };
    for (const Failure& row : rows) {
        TempFolder dir;
        row.arrange(dir / "fixtures");
        auto built = verification::cases(dir / "fixtures");
        ::unsetenv("QUORVA_TUNER_RECORDING");
        ASSERT_TRUE(std::holds_alternative<std::string>(built)) << row.name;
        EXPECT_EQ(std::get<std::string>(built).rfind(row.message_start, 0), 0u) << std::get<std::string>(built);
    }
}

TEST(CaseFailures, AMissingRecordingNamesItsPath) {
    TempFolder dir;
    const fs::path missing = dir / "gone.wav";
    ::setenv("QUORVA_TUNER_RECORDING", missing.c_str(), 1);
    EXPECT_EQ(verification::tuner_recording("/somewhere"), missing);
    ::unsetenv("QUORVA_TUNER_RECORDING");
    EXPECT_EQ(verification::tuner_recording("/somewhere"), fs::path("/somewhere/verification/tuner/low-e-ringing.wav"));
}

TEST(CaseFailures, TheRealPluckSkipsTheFirstSixAndAHalfSeconds) {
    struct Row {
        size_t length;
        double rate;
        size_t fed;
    };
    constexpr Row rows[] = {{0, 48000, 0}, {311999, 48000, 0}, {312000, 48000, 0}, {312010, 48000, 10}, {286660, 44100, 10}};
    for (const Row& r : rows) {
        std::vector<float> clip(r.length);
        for (size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<float>(i);
        const std::vector<float> fed = verification::after_attack(clip, r.rate);
        ASSERT_EQ(fed.size(), r.fed) << r.length << " at " << r.rate;
        if (!fed.empty()) {
            EXPECT_EQ(fed.front(), static_cast<float>(r.length - r.fed));
        }
    }
}

}  // namespace
