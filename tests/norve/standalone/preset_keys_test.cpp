// One preset vocabulary: every key the standalone host lists, and the keys the tools and
// the preset library print, is read by --preset, by render's preset lookup and by the
// library, with or without its "factory:" or "user:" prefix.
#include <gtest/gtest.h>

#include "lib.hpp"
#include "norve/standalone/startup_state.hpp"
#include "presets.hpp"
#include "presets/factory.hpp"
#include "presets/source.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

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

}  // namespace
