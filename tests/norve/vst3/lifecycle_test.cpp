// Many instances of the bundle created, processed on an audio thread while the main thread
// edits parameters, and destroyed; the module loaded and unloaded repeatedly. Nothing may
// be left behind: no thread, no leak (the sanitizer builds check), no crash.
#include <dirent.h>

#include <cmath>

#include "norve/vst3/host.hpp"

namespace {

using namespace test_host;

// Threads of the process. The first thread a test starts may bring a sanitizer's own
// helper thread with it, so the baseline is taken after one has been started and joined.
size_t thread_count() {
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    size_t n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

void run_instance(const Module& module, FUnknown* context, int seed) {
    Plugin p(module, context);
    ASSERT_NE(p.processor, nullptr);
    Vst::SpeakerArrangement in = seed % 3 == 2 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement out = seed % 3 == 0 ? Vst::SpeakerArr::kStereo : in;
    if (seed % 3 == 1) in = Vst::SpeakerArr::kMono, out = Vst::SpeakerArr::kStereo;
    ASSERT_EQ(p.processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
    const double rates[] = {44100, 48000, 96000};
    p.start(rates[seed % 3], 128 + 64 * (seed % 4));

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> signal(128);
        for (size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(std::sin(0.05 * double(i + seed)));
        std::vector<std::vector<float>> outs(static_cast<size_t>(Vst::SpeakerArr::getChannelCount(out)));
        for (int block = 0; block < 40; ++block) {
            ParameterChanges changes;
            changes.add(1, block % 128, (block % 10) / 10.0);
            changes.add(11, 5, (block % 4) / 3.0);
            p.process(signal, outs, Vst::SpeakerArr::getChannelCount(in), &changes);
        }
        done = true;
    });
    // Meanwhile the host's main thread reads and writes parameters and asks for latency.
    for (int i = 0; !done.load(); ++i) {
        p.controller->setParamNormalized(static_cast<Vst::ParamID>(i % 13), 0.5);
        p.controller->getParamNormalized(1);
        p.processor->getLatencySamples();
    }
    audio.join();
    p.stop();
}

TEST(Vst3Lifecycle, ManyInstancesLeaveNothingBehind) {
    const size_t threads_before = thread_count();
    {
        Module module(QUORVA_VST3_MODULE);
        RunLoop loop;
        HostApplication app{&loop};
        for (int i = 0; i < 24; ++i) run_instance(module, &app, i);
        EXPECT_TRUE(loop.timers.empty()) << "every instance unregisters its timer";
        EXPECT_EQ(loop.refs.load(), 1u) << "every instance releases the run loop";
        EXPECT_EQ(app.refs.load(), 1u) << "every instance releases the host context";
    }
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(Vst3Lifecycle, ModuleLoadsAndUnloadsRepeatedly) {
    const size_t threads_before = thread_count();
    for (int i = 0; i < 5; ++i) {
        Module module(QUORVA_VST3_MODULE);
        HostApplication app{nullptr};
        run_instance(module, &app, i);
    }
    EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
