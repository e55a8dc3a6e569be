// One preset vocabulary: every key the standalone host lists, and the keys the tools and
// the preset library print, is read by --preset, by render's preset lookup and by the
// library, with or without its "factory:" or "user:" prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "commands.hpp"
#include "ir/wav_fixture.hpp"
#include "lib.hpp"
#include "norve/standalone/host.hpp"
#include "norve/standalone/startup_state.hpp"
#include "presets.hpp"
#include "presets/factory.hpp"
#include "presets/source.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"

namespace {

namespace fs = std::filesystem;
namespace ns = norve_standalone;

class PresetKeys : public testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < presets::FACTORY_COUNT; ++i)
            factory.push_back({presets::FACTORY_PATHS[i], presets::factory_file(i)});
        // A user preset, saved by the library into this HOME's user folder.
        params::ProParams tree;
        tree.set_plain(1, -7.0);  // Output
        const auto folder = presets::Library().user_folder;
        ASSERT_TRUE(folder);
        ASSERT_TRUE(std::holds_alternative<presets::Entry>(presets::Library().save(*folder / "Live/Mine", tree)));
    }
    ns::PresetSources sources() const {
        return {factory, std::nullopt, {presets::FACTORY_PREFIX, presets::USER_PREFIX, presets::INIT_KEY}};
    }

    test_support::TempFolder home_;
    test_support::ScopedEnv home_variable_{"HOME", home_.path().string()};
    test_support::ScopedEnv data_variable_{"XDG_DATA_HOME", std::nullopt};
    std::vector<ns::EmbeddedPreset> factory;
    norve_shell::Shell shell{quorva_plugin_class()};
};

// Output (id 1) after loading a key through each reader; none when a reader refuses it.
struct Loaded {
    std::optional<double> host, render, library;
};

Loaded load_everywhere(const norve_shell::Shell& shell, const ns::PresetSources& sources, const std::string& key) {
    Loaded loaded;
    auto blob = ns::preset_blob(shell, sources, key);
    if (auto* bytes = std::get_if<std::vector<uint8_t>>(&blob)) {
        norve_shell::Shell fresh(quorva_plugin_class());
        if (fresh.load_state(*bytes)) loaded.host = fresh.params().get_plain(1);
    }
    params::ProParams rendered;
    if (!render::apply_preset(key, rendered)) loaded.render = rendered.get_plain(1);
    params::ProParams applied;
    if (std::holds_alternative<presets::Entry>(presets::Library().apply(key, applied)))
        loaded.library = applied.get_plain(1);
    return loaded;
}

TEST_F(PresetKeys, EveryKeyFormLoadsThroughEveryReader) {
    const double hi_gain = [] {
        params::ProParams tree;
        presets::Library::apply_factory("factory:HB/hi gain 1.norvepreset", tree);
        return tree.get_plain(1).value();
    }();
    const double init = params::ProParams().get_plain(1).value();
    struct Case {
        std::string key;
        std::optional<double> output;  // none: refused everywhere
    };
    const Case cases[] = {
        {"factory:HB/hi gain 1.norvepreset", hi_gain},
        {"HB/hi gain 1.norvepreset", hi_gain},
        {"user:Live/Mine.norvepreset", -7.0},
        {"Live/Mine.norvepreset", -7.0},
        {"init", init},
        {"factory:HB/none.norvepreset", std::nullopt},
        {"user:Live/None.norvepreset", std::nullopt},
        {"user:../Live/Mine.norvepreset", std::nullopt},
    };
    for (const auto& c : cases) {
        const Loaded loaded = load_everywhere(shell, sources(), c.key);
        EXPECT_EQ(loaded.host, c.output) << "--preset " << c.key;
        EXPECT_EQ(loaded.render, c.output) << "render " << c.key;
        EXPECT_EQ(loaded.library, c.output) << "library " << c.key;
    }
}

// --preset takes a name as well as a key, but only a name that one preset has: a name that
// several share (two factory presets, or a user preset named like a factory one) is refused
// with the keys of all of them, so that the player picks one.
TEST_F(PresetKeys, ANameThatSeveralPresetsShareIsRefusedWithTheirKeys) {
    params::ProParams tree;
    tree.set_plain(1, -9.0);
    const auto folder = presets::Library().user_folder;
    ASSERT_TRUE(std::holds_alternative<presets::Entry>(presets::Library().save(*folder / "sweet", tree)));
    const double hi_gain = [] {
        params::ProParams t;
        presets::Library::apply_factory("factory:HB/hi gain 1.norvepreset", t);
        return t.get_plain(1).value();
    }();
    struct Case {
        std::string name;
        std::variant<double, std::string> result;  // Output, or the refusal
    };
    const Case cases[] = {
        {"hi gain 1", hi_gain},
        {"Mine", -7.0},
        {"pushing power",
         "norve: 2 presets are named pushing power; give one of their keys: \"factory:HB/pushing "
         "power.norvepreset\", \"factory:SC/pushing power.norvepreset\""},
        {"sweet",
         "norve: 2 presets are named sweet; give one of their keys: \"factory:SC/sweet.norvepreset\", "
         "\"user:sweet.norvepreset\""},
    };
    for (const auto& c : cases) {
        auto blob = ns::preset_blob(shell, sources(), c.name);
        if (const auto* refusal = std::get_if<std::string>(&c.result)) {
            ASSERT_TRUE(std::holds_alternative<std::string>(blob)) << c.name;
            EXPECT_EQ(std::get<std::string>(blob), *refusal);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(blob)) << std::get<std::string>(blob);
        norve_shell::Shell fresh(quorva_plugin_class());
        ASSERT_TRUE(fresh.load_state(std::get<std::vector<uint8_t>>(blob)));
        EXPECT_EQ(fresh.params().get_plain(1), std::get<double>(c.result)) << c.name;
    }
    // Its key still names each of them.
    EXPECT_TRUE(std::holds_alternative<std::vector<uint8_t>>(
        ns::preset_blob(shell, sources(), "factory:HB/pushing power.norvepreset")));
}

TEST_F(PresetKeys, ListedKeysAreTheLibrarysKeys) {
    std::vector<std::string> listed;
    for (const auto& p : ns::list_presets(shell, sources())) listed.push_back(p.key);
    std::vector<std::string> library;
    for (const auto& e : presets::Library().entries())
        if (e.kind != presets::EntryKind::Initial) library.push_back(e.key);
    EXPECT_EQ(listed, library);
    for (const auto& key : listed) {
        const Loaded loaded = load_everywhere(shell, sources(), key);
        EXPECT_TRUE(loaded.host && loaded.render && loaded.library) << key;
    }
}

// The listing's lines: (key, name) split at the one tab of each line.
std::vector<std::pair<std::string, std::string>> listed_lines(const std::vector<ns::EmbeddedPreset>& factory,
                                                              const std::vector<std::string>& args) {
    ns::HostConfig config;
    config.application = "Quorva Amp Pro";
    config.plugin_class = &quorva_plugin_class();
    config.factory_presets = factory;
    config.preset_keys = {presets::FACTORY_PREFIX, presets::USER_PREFIX, presets::INIT_KEY};
    std::ostringstream out, err;
    EXPECT_EQ(ns::run(config, args, [](const char* name) { return std::getenv(name); }, out, err), 0) << err.str();
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << line;
        lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return lines;
}

// Whatever a user preset's file is called (a tab, a line break, a backslash, an ESC, bytes
// that are not UTF-8, two names that differ only in such bytes), --list-presets prints it on
// one line under a key that --preset and render take back and that names that one file, also when
// --presets-dir (or its environment variable) points the list at another folder.
TEST_F(PresetKeys, EveryListedKeyFindsItsOwnPresetInEveryReader) {
    test_support::TempFolder elsewhere;
    struct Case { std::string file, key, name; double output; };
    const Case cases[] = {
        {"Caf\xe9", "user:Caf\\xe9.norvepreset", "Caf\xef\xbf\xbd", -11},
        {"Caf\xe8", "user:Caf\\xe8.norvepreset", "Caf\xef\xbf\xbd", -12},
        {"Tab\there", "user:Tab\\there.norvepreset", "Tab\\there", -13},
        {"Line\nbreak", "user:Line\\nbreak.norvepreset", "Linebreak", -14},  // a header name holds no line break
        {"back\\slash", "user:back\\\\slash.norvepreset", "back\\\\slash", -15},
        {"Sub/Deep", "user:Sub/Deep.norvepreset", "Sub/Deep", -16},
        {"Esc\x1b[31m", "user:Esc\\u{1b}[31m.norvepreset", "Esc\\u{1b}[31m", -17},  // by code, as errors write it
    };
    const presets::Library library = presets::Library::with_user_root(presets::Library(), elsewhere.path());
    for (const auto& c : cases) {
        params::ProParams tree;
        tree.set_plain(1, c.output);
        ASSERT_TRUE(std::holds_alternative<presets::Entry>(library.save(elsewhere / c.file, tree))) << c.key;
    }
    test_support::write_bytes(elsewhere / "in.wav", [] {
        wav_fixture::Spec spec;
        spec.data = wav_fixture::int_samples(std::vector<int32_t>(64, 1000), 16);
        return wav_fixture::build(spec);
    }());
    const std::string folder = elsewhere.path().string();

    for (const bool by_environment : {false, true}) {
        test_support::ScopedEnv variable{"NORVE_STANDALONE_PRESETS_DIR",
                                         by_environment ? std::optional(folder) : std::nullopt};
        const auto lines = by_environment ? listed_lines(factory, {"--list-presets"})
                                          : listed_lines(factory, {"--list-presets", "--presets-dir", folder});
        ASSERT_EQ(lines.size(), presets::FACTORY_COUNT + std::size(cases));
        ns::PresetSources from_elsewhere = sources();
        from_elsewhere.user_folder = elsewhere.path();
        for (const auto& c : cases) {
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == c.key; });
            ASSERT_NE(line, lines.end()) << c.key;
            EXPECT_EQ(line->second, c.name) << c.key;

            auto blob = ns::preset_blob(shell, from_elsewhere, c.key);
            ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(blob)) << std::get<std::string>(blob);
            norve_shell::Shell fresh(quorva_plugin_class());
            ASSERT_TRUE(fresh.load_state(std::get<std::vector<uint8_t>>(blob)));
            EXPECT_EQ(fresh.params().get_plain(1), c.output) << "--preset " << c.key;

            params::ProParams rendered;
            EXPECT_EQ(render::apply_preset(c.key, rendered, elsewhere.path()), std::nullopt) << c.key;
            EXPECT_EQ(rendered.get_plain(1), c.output) << "render " << c.key;

            std::vector<std::string> args{"render", c.key, folder + "/in.wav", folder + "/out.wav"};
            if (!by_environment) args.insert(args.end(), {"--presets-dir", folder});
            std::ostringstream out, err;
            EXPECT_EQ(commands::run(args, out, err, [] { return 99; }), 0) << err.str();
        }
    }
    // A key as the library writes it (a preset field, a timeline) still loads: its lone
    // backslash begins no escape.
    params::ProParams tree;
    EXPECT_EQ(render::apply_preset("user:back\\slash.norvepreset", tree, elsewhere.path()), std::nullopt);
    EXPECT_EQ(tree.get_plain(1), -15);
}

// A presets folder that cannot be listed (missing, a file), from the option or its
// environment variable, ends the listing with the folder and the reason, as the tools end;
// an empty folder lists the factory presets.
TEST_F(PresetKeys, AFolderThatCannotBeListedEndsTheListing) {
    test_support::TempFolder elsewhere;
    fs::create_directories(elsewhere / "empty");
    test_support::write_text(elsewhere / "file", "x");
    const std::string missing = (elsewhere / "missing").string(), file = (elsewhere / "file").string();
    ns::HostConfig config;
    config.application = "Quorva Amp Pro";
    config.plugin_class = &quorva_plugin_class();
    config.factory_presets = factory;
    config.preset_keys = {presets::FACTORY_PREFIX, presets::USER_PREFIX, presets::INIT_KEY};
    struct Case { std::optional<std::string> variable; std::vector<std::string> args; int status; std::string err; };
    const Case cases[] = {
        {std::nullopt, {"--list-presets", "--presets-dir", missing}, 1,
         "norve: the presets folder " + missing + ": No such file or directory\n"},
        {std::nullopt, {"--list-presets", "--presets-dir", file}, 1, "norve: the presets folder " + file + ": Not a directory\n"},
        {missing, {"--list-presets"}, 1, "norve: the presets folder " + missing + ": No such file or directory\n"},
        {std::nullopt, {"--list-presets", "--presets-dir", (elsewhere / "empty").string()}, 0, ""},
    };
    for (const auto& c : cases) {
        test_support::ScopedEnv variable{"NORVE_STANDALONE_PRESETS_DIR", c.variable};
        std::ostringstream out, err;
        EXPECT_EQ(ns::run(config, c.args, [](const char* name) { return std::getenv(name); }, out, err), c.status)
            << c.args.back();
        EXPECT_EQ(err.str(), c.err) << c.args.back();
        EXPECT_EQ(test_support::lines_of(out.str()).size(), c.status == 0 ? presets::FACTORY_COUNT : 0u) << c.args.back();
    }
}

}  // namespace
