// Host state through the VST3 interfaces of the built bundle: getState/setState round trips
// of every value and persisted field, refusals, loads while processing, the latency a
// loaded state brings and the empty extra section. Blobs with chosen persisted fields or
// another plug-in's hash are made with the state codec, as another build or another
// plug-in would have written them.
#include <cmath>

#include "build_settings.hpp"
#include "norve/core/host_state.hpp"
#include "norve/core/state_blob.hpp"
#include "norve/vst3/host.hpp"
#include "params.hpp"

namespace {

using namespace test_host;

std::vector<uint8_t> get_state(Plugin& p) {
    MemoryStream stream;
    EXPECT_EQ(p.component->getState(&stream), kResultOk);
    return stream.bytes;
}

tresult set_state(Plugin& p, const std::vector<uint8_t>& bytes, int32* largest_read = nullptr) {
    MemoryStream stream;
    stream.bytes = bytes;
    const tresult result = p.component->setState(&stream);
    if (largest_read) *largest_read = stream.largest_read;
    return result;
}

std::vector<Vst::ParamID> ids(Plugin& p) {
    std::vector<Vst::ParamID> out;
    for (int32 i = 0; i < p.controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        p.controller->getParameterInfo(i, info);
        out.push_back(info.id);
    }
    return out;
}

// A blob as the product writes it, with a chosen Output level and persisted fields.
std::vector<uint8_t> blob(double output_db, uint64_t hash = build_settings::PLUGIN_HASH) {
    params::ProParams tree;
    tree.set_plain(params::ids::OUTPUT, output_db);
    tree.set_plain(params::ids::OVERSAMPLING, 2);
    tree.ir_left.load("/nonexistent/left cab.wav");
    tree.ir_right.load("/nonexistent/right cab.wav");
    tree.preset.set("user:Crunch/Lead.norvepreset");
    return norve_core::host_state::save(tree, hash);
}

// A blob with a chosen Oversampling choice (0 Auto, 1 for 1x, 2 for 2x, 3 for 4x).
std::vector<uint8_t> oversampling_blob(int choice) {
    params::ProParams tree;
    tree.set_plain(params::ids::OVERSAMPLING, choice);
    return norve_core::host_state::save(tree, build_settings::PLUGIN_HASH);
}

double output_db(Plugin& p) { return p.controller->normalizedParamToPlain(1, p.controller->getParamNormalized(1)); }

class Vst3State : public ::testing::Test {
protected:
    Module module{QUORVA_VST3_MODULE};
    HostApplication app{nullptr};
};

TEST_F(Vst3State, EveryValueSurvivesARoundTripIntoAFreshInstance) {
    Plugin a(module, &app);
    const auto all = ids(a);
    ASSERT_EQ(all.size(), 304u);
    for (size_t i = 0; i < all.size(); ++i) a.controller->setParamNormalized(all[i], std::fmod(0.37 * double(i + 1), 1.0));
    const auto saved = get_state(a);
    ASSERT_FALSE(saved.empty());

    Plugin b(module, &app);
    int32 largest_read = 0;
    ASSERT_EQ(set_state(b, saved, &largest_read), kResultOk);
    EXPECT_LE(largest_read, 4096) << "the stream is read in pieces of at most 4,096 bytes";
    for (auto id : all) EXPECT_EQ(b.controller->getParamNormalized(id), a.controller->getParamNormalized(id)) << id;
    EXPECT_EQ(get_state(b), saved);
}

TEST_F(Vst3State, PersistedFieldsSurviveAndComeBackByteForByte) {
    const auto written = blob(-7.5);
    Plugin a(module, &app);
    ASSERT_EQ(set_state(a, written), kResultOk);
    EXPECT_DOUBLE_EQ(output_db(a), -7.5);
    EXPECT_EQ(get_state(a), written) << "values and the two IR paths and preset key are saved as loaded";
    Plugin b(module, &app);
    ASSERT_EQ(set_state(b, get_state(a)), kResultOk);
    EXPECT_EQ(get_state(b), written);
}

TEST_F(Vst3State, RefusesOtherPluginsAndForeignBytesWithoutChange) {
    Plugin p(module, &app);
    p.controller->setParamNormalized(1, 0.25);
    const auto before = get_state(p);
    const std::string text = "not a state at all";
    auto corrupt = blob(3.0);
    corrupt.resize(corrupt.size() / 2);
    const std::vector<std::vector<uint8_t>> refused = {
        blob(3.0, norve_core::plugin_state::shared_plugin_state_hash("com.example.other-plugin")),
        {text.begin(), text.end()},
        corrupt,
    };
    for (const auto& bytes : refused) {
        EXPECT_EQ(set_state(p, bytes), kResultFalse);
        EXPECT_EQ(get_state(p), before);
    }
    EXPECT_EQ(set_state(p, {}), kResultOk) << "an empty stream is no state and no error";
    EXPECT_EQ(get_state(p), before);
    EXPECT_NE(p.component->setState(nullptr), kResultOk);
}

TEST_F(Vst3State, ALoadWhileProcessingReachesTheNextBlockBeforeItsOwnChanges) {
    // Measured against a twin instance that plays the same blocks at 0 dB throughout: the
    // output level ramps over each chunk and reaches the chunk's level at its end.
    Plugin p(module, &app), twin(module, &app);
    p.start(48000, 256);
    twin.start(48000, 256);
    std::vector<float> in(64, 0.5f);
    std::vector<std::vector<float>> out(2), reference(2);
    ASSERT_EQ(p.process(in, out, 2), kResultOk);
    ASSERT_EQ(twin.process(in, reference, 2), kResultOk);

    ASSERT_EQ(set_state(p, blob(-20.0)), kResultOk);
    EXPECT_DOUBLE_EQ(output_db(p), -20.0) << "the tree shows the loaded values at once";
    // A value written between the load and the next block is overwritten by the queued
    // state, which that block applies again before its own changes.
    p.controller->setParamNormalized(1, 41.0 / 70.0);
    ParameterChanges changes;
    changes.add(1, 32, 35.0 / 70.0);  // 0 dB from sample 32 on
    ASSERT_EQ(p.process(in, out, 2, &changes), kResultOk);
    ASSERT_EQ(twin.process(in, reference, 2), kResultOk);
    for (size_t i = 0; i < in.size(); ++i) {
        const double j = static_cast<double>(i % 32 + 1) / 32.0;
        const double ratio = i < 32 ? 1.0 + (0.1 - 1.0) * j : 0.1 + (1.0 - 0.1) * j;
        for (size_t ch = 0; ch < 2; ++ch) {
            const double expected = reference[ch][i] * ratio;
            EXPECT_NEAR(out[ch][i], expected, 1e-6 + 1e-5 * std::fabs(expected)) << "sample " << i;
        }
    }
    p.stop();
    twin.stop();
}

// A host without a window or run loop (a headless export) loads the project and renders
// at once. The latency it reads straight after setState is the loaded state's, it was asked
// to restart for it from within setState, and the blocks that follow keep that latency.
TEST_F(Vst3State, TheLatencyOfALoadedStateIsKnownStraightAfterSetState) {
    struct Case { const char* what; int before; int loaded; bool active; uint32 latency; };
    const Case cases[] = {
        {"4x into a fresh instance", -1, 3, false, 48},
        {"4x into a processing instance", -1, 3, true, 48},
        {"1x after a 2x state", 2, 1, false, 0},
        {"Auto after a 4x state", 3, 0, true, 32},
        {"2x after Auto", 0, 2, false, 32},
    };
    const std::vector<float> in(64, 0.25f);
    for (const auto& c : cases) {
        ComponentHandler handler;
        Plugin p(module, &app);
        p.controller->setComponentHandler(&handler);
        ASSERT_EQ(p.setup(48000, 512), kResultOk);
        if (c.before >= 0) {
            ASSERT_EQ(set_state(p, oversampling_blob(c.before)), kResultOk);
        }
        if (c.active) {
            ASSERT_EQ(p.component->setActive(true), kResultOk);
            p.processor->setProcessing(true);
        }
        const uint32 heard = p.processor->getLatencySamples();
        handler.restarts.clear();

        ASSERT_EQ(set_state(p, oversampling_blob(c.loaded)), kResultOk);
        const std::vector<int32> asked =
            heard == c.latency ? std::vector<int32>{} : std::vector<int32>{Vst::kLatencyChanged};
        EXPECT_EQ(handler.restarts, asked) << c.what;
        EXPECT_EQ(p.processor->getLatencySamples(), c.latency) << c.what;

        if (!c.active) {
            ASSERT_EQ(p.component->setActive(true), kResultOk);
            p.processor->setProcessing(true);
        }
        std::vector<std::vector<float>> out(2);
        ASSERT_EQ(p.process(in, out, 2), kResultOk);
        EXPECT_EQ(p.processor->getLatencySamples(), c.latency) << c.what << ", after a block";
        EXPECT_EQ(handler.restarts, asked) << c.what << ": nothing more to ask";
        p.stop();
    }
}

// Activation and processing set-up tell the host of the latency they bring from within the
// call, not at some later one.
TEST_F(Vst3State, SetUpAndActivationAskForARestartWhenTheLatencyMoves) {
    ComponentHandler handler;
    Plugin p(module, &app);
    p.controller->setComponentHandler(&handler);
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);
    ASSERT_EQ(p.setup(96000, 512), kResultOk);  // Auto: 1x
    EXPECT_EQ(handler.restarts, std::vector<int32>{Vst::kLatencyChanged});
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);
    ASSERT_EQ(p.setup(32000, 512), kResultOk);  // Auto: 4x
    ASSERT_EQ(handler.restarts.size(), 2u);
    p.controller->setParamNormalized(11, 2.0 / 3.0);  // 2x, taken at activation
    handler.restarts.clear();
    ASSERT_EQ(p.component->setActive(true), kResultOk);
    EXPECT_EQ(handler.restarts, std::vector<int32>{Vst::kLatencyChanged});
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);
    ASSERT_EQ(p.component->setActive(false), kResultOk);
    EXPECT_EQ(handler.restarts.size(), 1u) << "deactivation moves nothing";
}

TEST_F(Vst3State, SavedBlobsCarryAnEmptyExtraSection) {
    Plugin p(module, &app);
    p.start(48000, 256);
    std::vector<float> in(64, 0.1f);
    std::vector<std::vector<float>> out(2);
    p.process(in, out, 2);
    p.stop();
    auto parsed = norve_core::state_blob::parse_state(get_state(p), build_settings::PLUGIN_HASH);
    auto* ok = std::get_if<norve_core::state_blob::parse::Ok>(&parsed);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->state.extra.has_value());
    EXPECT_EQ(ok->state.parameters.size(), 304u);
}

TEST_F(Vst3State, AShortWriteToTheHostsStreamFails) {
    Plugin p(module, &app);
    MemoryStream stream;
    stream.write_limit = 10;
    EXPECT_EQ(p.component->getState(&stream), kResultFalse);
    EXPECT_EQ(p.controller->getState(&stream), kResultOk) << "the controller keeps no state of its own";
    EXPECT_EQ(p.controller->setState(&stream), kResultOk);
}

}  // namespace
