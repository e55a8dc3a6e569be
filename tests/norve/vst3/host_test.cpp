// The built VST3 bundle, loaded with dlopen and driven only through the VST3 interfaces:
// class info, the 304 parameters against the golden table, value and text conversions, bus
// layouts, every sample rate a host may offer, latency, sample-accurate parameter changes,
// parameter flushes without audio and the latency restart request.
#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>

#include "norve/vst3/host.hpp"
#include "support/heap_bytes.hpp"

namespace {

using namespace test_host;

struct GoldenParam {
    uint32_t id;
    std::string name, kind;
    double min, max, def;
    std::string default_text;
    int32 steps;
    std::string unit;
};

std::vector<GoldenParam> golden() {
    std::ifstream file(std::string(QUORVA_SOURCE_DIR) + "/tests/params/golden_params.tsv");
    std::vector<GoldenParam> out;
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        f.resize(9);
        out.push_back({static_cast<uint32_t>(std::stoul(f[0])), f[1], f[2], std::stod(f[3]), std::stod(f[4]),
                       std::stod(f[5]), f[6], std::stoi(f[7]), f[8]});
    }
    return out;
}

// A plucked low E: six decaying harmonics, the kind of signal the plug-in sees.
std::vector<float> guitar(size_t frames, double rate = 48000.0) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0.0;
        for (int h = 1; h <= 6; ++h) x += std::sin(2.0 * M_PI * 82.41 * h * t) * std::exp(-3.0 * h * t) / h;
        out[i] = static_cast<float>(0.4 * x);
    }
    return out;
}

double db_normalized(double db) { return (db + 35.0) / 70.0; }

class Vst3Host : public ::testing::Test {
protected:
    Module module{QUORVA_VST3_MODULE};
    RunLoop loop;
    HostApplication app{&loop};
    ComponentHandler handler;
};

TEST_F(Vst3Host, FactoryDescribesOneAudioEffect) {
    ASSERT_NE(module.factory(), nullptr);
    PFactoryInfo factory_info{};
    ASSERT_EQ(module.factory()->getFactoryInfo(&factory_info), kResultOk);
    EXPECT_STREQ(factory_info.vendor, "Kestrune DSP");
    EXPECT_EQ(module.factory()->countClasses(), 1);

    auto* f2 = module.query<IPluginFactory2>(module.factory(), IPluginFactory2_iid);
    ASSERT_NE(f2, nullptr);
    PClassInfo2 info{};
    ASSERT_EQ(f2->getClassInfo2(0, &info), kResultOk);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Quorva Amp Pro 2");
    EXPECT_STREQ(info.subCategories, "Fx|Distortion");
    EXPECT_STREQ(info.vendor, "Kestrune DSP");
    EXPECT_STREQ(info.version, "2.0.0");
    EXPECT_STREQ(info.sdkVersion, "VST 3.7.2");
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    f2->release();

    auto* f3 = module.query<IPluginFactory3>(module.factory(), IPluginFactory3_iid);
    ASSERT_NE(f3, nullptr);
    PClassInfoW wide{};
    ASSERT_EQ(f3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(utf8(wide.name), "Quorva Amp Pro 2");
    EXPECT_EQ(std::memcmp(wide.cid, info.cid, sizeof(TUID)), 0);
    f3->release();

    TUID other{};
    void* obj = nullptr;
    EXPECT_NE(module.factory()->createInstance(other, Vst::IComponent_iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3Host, ParametersMatchTheGoldenTable) {
    Plugin p(module, &app);
    ASSERT_NE(p.controller, nullptr);
    const auto table = golden();
    ASSERT_EQ(table.size(), 304u);
    ASSERT_EQ(p.controller->getParameterCount(), 304);
    for (int32 i = 0; i < 304; ++i) {
        const auto& g = table[static_cast<size_t>(i)];
        Vst::ParameterInfo info{};
        ASSERT_EQ(p.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, g.id) << i;
        EXPECT_EQ(utf8(info.title), g.name) << g.id;
        EXPECT_EQ(utf8(info.units), g.unit) << g.id;
        EXPECT_EQ(info.stepCount, g.steps) << g.id;
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, g.max == g.min ? 0.0 : (g.def - g.min) / (g.max - g.min)) << g.id;
        EXPECT_TRUE(info.flags & Vst::ParameterInfo::kCanAutomate) << g.id;
        EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(g.id), info.defaultNormalizedValue) << g.id;
        Vst::String128 text{};
        ASSERT_EQ(p.controller->getParamStringByValue(g.id, info.defaultNormalizedValue, text), kResultOk);
        EXPECT_EQ(utf8(text), g.default_text) << g.id;
    }
    Vst::ParameterInfo info{};
    EXPECT_NE(p.controller->getParameterInfo(304, info), kResultOk);
}

TEST_F(Vst3Host, ValueAndTextConversions) {
    Plugin p(module, &app);
    struct Case { Vst::ParamID id; double normalized; double plain; const char* text; };
    const Case cases[] = {
        {0, 0.5, 0.0, "0.0 dB"},          {1, 0.0, -35.0, "-35.0 dB"},  {1, 1.0, 35.0, "35.0 dB"},
        {6, 0.55, 5.5, "5.50"},           {4, 0.5, 1.0, "On"},          {4, 0.49, 0.0, "Off"},
        {11, 0.5, 2.0, "2"},              {11, 1.0, 3.0, "3"},          {11, 2.0, 3.0, "3"},
        {0, -1.0, -35.0, "-35.0 dB"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(c.id, c.normalized), c.plain) << c.id;
        Vst::String128 text{};
        ASSERT_EQ(p.controller->getParamStringByValue(c.id, c.normalized, text), kResultOk);
        EXPECT_EQ(utf8(text), c.text) << c.id << " " << c.normalized;
    }
    EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(11, 2.0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(0, 100.0), 1.0);

    // Values set by the host read back through the tree's rounding and clamping.
    EXPECT_EQ(p.controller->setParamNormalized(11, 0.5), kResultOk);
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(11), 0.6666666666666666);
    EXPECT_EQ(p.controller->setParamNormalized(4, 0.5), kResultOk);
    EXPECT_EQ(p.controller->getParamNormalized(4), 1.0);

    // No parameter takes typed text, and unknown ids are refused.
    Vst::String128 typed{u'3', u' ', u'd', u'B', 0};
    Vst::ParamValue value = 0.25;
    EXPECT_EQ(p.controller->getParamValueByString(0, typed, value), kResultFalse);
    EXPECT_EQ(value, 0.25);
    Vst::String128 text{};
    EXPECT_NE(p.controller->getParamStringByValue(13, 0.5, text), kResultOk);
    EXPECT_NE(p.controller->setParamNormalized(999, 0.5), kResultOk);
}

TEST_F(Vst3Host, AcceptsTheThreeBusLayoutsAndRefusesOthers) {
    Plugin p(module, &app);
    using namespace Vst::SpeakerArr;
    struct Case { Vst::SpeakerArrangement in, out; bool accepted; };
    const Case cases[] = {
        {kStereo, kStereo, true}, {kMono, kStereo, true}, {kMono, kMono, true},
        {kStereo, kMono, false},  {k51, k51, false},      {kStereo, k51, false}, {kEmpty, kStereo, false},
    };
    for (const auto& c : cases) {
        Vst::SpeakerArrangement in = c.in, out = c.out;
        EXPECT_EQ(p.processor->setBusArrangements(&in, 1, &out, 1) == kResultOk, c.accepted) << c.in << " " << c.out;
        if (!c.accepted) continue;
        Vst::SpeakerArrangement got = 0;
        p.processor->getBusArrangement(Vst::kInput, 0, got);
        EXPECT_EQ(got, c.in);
        p.processor->getBusArrangement(Vst::kOutput, 0, got);
        EXPECT_EQ(got, c.out);
        Vst::BusInfo bus{};
        ASSERT_EQ(p.component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, Vst::SpeakerArr::getChannelCount(c.out));
        EXPECT_EQ(utf8(bus.name), "Main");
        EXPECT_EQ(bus.busType, Vst::kMain);
    }
    // Two buses a side, or a change while active, are refused too.
    Vst::SpeakerArrangement two[] = {kStereo, kStereo};
    EXPECT_NE(p.processor->setBusArrangements(two, 2, two, 2), kResultOk);
    p.start(48000, 512);
    Vst::SpeakerArrangement in = kStereo, out = kStereo;
    EXPECT_NE(p.processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
    p.stop();
    EXPECT_EQ(p.component->getBusCount(Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ(p.component->getBusCount(Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ(p.processor->canProcessSampleSize(Vst::kSample32), kResultOk);
    EXPECT_NE(p.processor->canProcessSampleSize(Vst::kSample64), kResultOk);
    Vst::ProcessSetup wide{Vst::kRealtime, Vst::kSample64, 512, 48000};
    EXPECT_NE(p.processor->setupProcessing(wide), kResultOk);
}

bool silent(const std::vector<float>& channel) {
    return std::all_of(channel.begin(), channel.end(), [](float x) { return x == 0.0f; });
}

// Every rate a host may offer, through the component as a host calls it: set-up, activation,
// one 64-frame block, then 48 kHz again. What is no rate at all is refused; every other rate
// and block is taken, and outside 8 to 384 kHz the instance plays silence, reports latency 0
// and keeps nothing allocated for the rate. Back at 48 kHz the sound returns at once.
TEST_F(Vst3Host, EveryRateAHostOffersIsTakenAndOnlyTheModelledOnesSound) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // What an instance may keep allocated for a rate it does not run at: nothing of its own
    // (this leaves room for the sanitizer's and the test framework's bookkeeping).
    constexpr ptrdiff_t KEPT_BOUND = 16 * 1024;
    struct Row { double rate; int32 block; tresult setup, activate; bool sound; };
    const Row rows[] = {
        {1234.568, 64, kResultOk, kResultOk, false},       {7999, 64, kResultOk, kResultOk, false},
        {8000, 64, kResultOk, kResultOk, true},            {384000, 64, kResultOk, kResultOk, true},
        {1234567.8, 64, kResultOk, kResultOk, false},      {1e9, 64, kResultOk, kResultOk, false},
        {std::nan(""), 64, kInvalidArgument, kResultFalse, false}, {inf, 64, kInvalidArgument, kResultFalse, false},
        {0, 64, kInvalidArgument, kResultFalse, false},    {-48000, 64, kInvalidArgument, kResultFalse, false},
        // Blocks beyond what the engine is prepared for reach it in pieces.
        {48000, 65537, kResultOk, kResultOk, true},        {48000, INT32_MAX, kResultOk, kResultOk, true},
    };
    const auto in = guitar(64);
    {
        // The process log's first warning sets up what the log keeps for the whole process
        // (its header's texts, its queue of recent warnings): not the instances' to count.
        Plugin warm_up(module, &app);
        warm_up.setup(1000, 64);
    }
    for (const auto& row : rows) {
        Plugin p(module, &app);
        std::vector<std::vector<float>> out(2, std::vector<float>(in.size()));
        p.start(48000, 64);
        p.process(in, out, 2);
        p.stop();

        const size_t before = test_support::heap_bytes_in_use();
        EXPECT_EQ(p.setup(row.rate, row.block), row.setup) << row.rate << " " << row.block;
        EXPECT_EQ(p.component->setActive(true), row.activate) << row.rate << " " << row.block;
        p.processor->setProcessing(true);
        EXPECT_EQ(p.process(in, out, 2), kResultOk) << row.rate;
        const auto kept = static_cast<ptrdiff_t>(test_support::heap_bytes_in_use()) - static_cast<ptrdiff_t>(before);
        EXPECT_EQ(!silent(out[0]), row.sound) << row.rate << " " << row.block;
        if (!row.sound) {
            EXPECT_TRUE(silent(out[1])) << row.rate;
            EXPECT_LE(kept, KEPT_BOUND) << row.rate;
            if (row.setup == kResultOk) {
                EXPECT_EQ(p.processor->getLatencySamples(), 0u) << row.rate;
            }
        }
        p.stop();

        p.start(48000, 64);
        EXPECT_EQ(p.processor->getLatencySamples(), 32u) << row.rate;
        p.process(in, out, 2);
        EXPECT_FALSE(silent(out[0])) << "48 kHz again after " << row.rate;
        p.stop();
    }
}

TEST_F(Vst3Host, LatencyByRateAndOversamplingChoice) {
    // Rows: rate; columns: Oversampling Auto, 1x, 2x, 4x.
    struct Row { double rate; uint32 latency[4]; };
    constexpr Row rows[] = {
        {32000, {48, 0, 32, 48}}, {44100, {32, 0, 32, 48}}, {96000, {0, 0, 32, 32}}, {192000, {0, 0, 0, 0}},
    };
    for (const auto& row : rows)
        for (int choice = 0; choice < 4; ++choice) {
            Plugin p(module, &app);
            EXPECT_EQ(p.processor->getLatencySamples(), 32u) << "before set-up";
            p.controller->setParamNormalized(11, choice / 3.0);
            ASSERT_EQ(p.setup(row.rate, 512), kResultOk);
            EXPECT_EQ(p.processor->getLatencySamples(), row.latency[choice]) << row.rate << " choice " << choice;
            EXPECT_EQ(p.processor->getTailSamples(), 0u);
        }
}

TEST_F(Vst3Host, ParameterChangesTakeEffectAtTheirSample) {
    struct Case { Vst::SpeakerArrangement in, out; int32 in_channels, out_channels; };
    const Case layouts[] = {{Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2, 2},
                            {Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, 1, 2},
                            {Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, 1, 1}};
    const auto signal = guitar(512);
    for (const auto& layout : layouts) {
        // Against a twin instance without the changes: the output level ramps over each
        // chunk that starts at a change and reaches the new level at the chunk's end.
        Plugin p(module, &app), twin(module, &app);
        for (Plugin* plugin : {&p, &twin}) {
            Vst::SpeakerArrangement in = layout.in, out = layout.out;
            ASSERT_EQ(plugin->processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
            plugin->start(48000, 512);
        }
        ParameterChanges changes;
        changes.add(1, 100, db_normalized(-12.0));
        changes.add(1, 300, db_normalized(6.0));
        changes.add(999, 200, 0.5);  // not a parameter: ignored
        std::vector<std::vector<float>> output(static_cast<size_t>(layout.out_channels));
        std::vector<std::vector<float>> reference(static_cast<size_t>(layout.out_channels));
        ASSERT_EQ(p.process(signal, output, layout.in_channels, &changes), kResultOk);
        ASSERT_EQ(twin.process(signal, reference, layout.in_channels), kResultOk);
        struct Chunk { size_t start, end; double from_db, to_db; };
        // The shell also cuts at the unknown id's offset (200).
        const Chunk chunks[] = {{0, 100, 0.0, 0.0}, {100, 200, 0.0, -12.0}, {200, 300, -12.0, -12.0}, {300, 512, -12.0, 6.0}};
        for (const auto& c : chunks) {
            const double from = std::pow(10.0, c.from_db / 20.0), to = std::pow(10.0, c.to_db / 20.0);
            for (size_t i = c.start; i < c.end; ++i) {
                const double ratio = from + (to - from) * static_cast<double>(i + 1 - c.start) /
                                                static_cast<double>(c.end - c.start);
                for (size_t ch = 0; ch < output.size(); ++ch) {
                    const double expected = reference[ch][i] * ratio;
                    ASSERT_NEAR(output[ch][i], expected, 1e-6 + 1e-5 * std::fabs(expected)) << "sample " << i;
                }
            }
        }
        EXPECT_NEAR(p.controller->getParamNormalized(1), db_normalized(6.0), 1e-12);
        p.stop();
        twin.stop();
    }
}

// Hosts flush parameter changes with blocks of no frames. The change is stored, and one that
// moves the latency (Oversampling 1x at 48 kHz) is followed by that very call: the host
// hears the new latency before any audio block.
TEST_F(Vst3Host, ParameterFlushWithoutAudio) {
    Plugin p(module, &app);
    p.controller->setComponentHandler(&handler);
    p.start(48000, 512);
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);
    ParameterChanges changes;
    changes.add(1, 0, db_normalized(-6.0));
    changes.add(11, 0, 1.0 / 3.0);  // 1x
    Vst::ProcessData data;
    data.numSamples = 0;
    data.inputParameterChanges = &changes;
    EXPECT_EQ(p.processor->process(data), kResultOk);
    EXPECT_NEAR(p.controller->normalizedParamToPlain(1, p.controller->getParamNormalized(1)), -6.0, 1e-9);
    EXPECT_EQ(handler.restarts, std::vector<int32>{Vst::kLatencyChanged}) << "asked at the next main-thread call";
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);
    p.stop();
}

TEST_F(Vst3Host, OversamplingChangeAsksForARestartFromTheMainThread) {
    Plugin p(module, &app);
    p.controller->setComponentHandler(&handler);
    ASSERT_EQ(loop.timers.size(), 1u) << "the plug-in polls through the host's run loop";
    p.start(48000, 512);
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);

    // The audio thread sees the change; the request must not come from there.
    ParameterChanges changes;
    changes.add(11, 64, 1.0 / 3.0);  // 1x
    const auto signal = guitar(256);
    std::thread audio([&] {
        std::vector<std::vector<float>> out(2);
        p.process(signal, out, 2, &changes);
    });
    audio.join();
    EXPECT_TRUE(handler.restarts.empty());
    loop.fire();
    ASSERT_EQ(handler.restarts, std::vector<int32>{Vst::kLatencyChanged});
    EXPECT_EQ(handler.restarts[0], 8);
    EXPECT_EQ(handler.threads[0], std::this_thread::get_id());
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);
    loop.fire();
    EXPECT_EQ(handler.restarts.size(), 1u) << "one change, one request";

    // Without a run loop the next main-thread call from the host carries the request.
    std::thread again([&] {
        ParameterChanges back;
        back.add(11, 0, 0.0);  // Auto: 2x at 48 kHz
        std::vector<std::vector<float>> out(2);
        p.process(signal, out, 2, &back);
    });
    again.join();
    p.controller->getParamNormalized(0);
    EXPECT_EQ(handler.restarts.size(), 2u);
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);
    p.stop();
}

TEST_F(Vst3Host, ModuleHooksAnswerTrue) {
    for (const char* name : {"bundleEntry", "BundleEntry"}) {
        auto hook = reinterpret_cast<bool (*)(void*)>(dlsym(module.handle(), name));
        ASSERT_NE(hook, nullptr) << name;
        EXPECT_TRUE(hook(nullptr));
    }
    for (const char* name : {"bundleExit", "BundleExit"}) {
        auto hook = reinterpret_cast<bool (*)()>(dlsym(module.handle(), name));
        ASSERT_NE(hook, nullptr) << name;
        EXPECT_TRUE(hook());
    }
    EXPECT_EQ(dlsym(module.handle(), "quorva_plugin_class"), nullptr) << "only entry points are exported";
}

}  // namespace
