// Cost of the cabinet convolution per second of 48 kHz audio, next to a plain copy of the
// same samples in the same run. Responses: the built-in model response, and a 2-second user
// response at 48 and 96 kHz host rates; whole 64-sample blocks and awkward 37-sample calls.
// The stereo cases play a 2-second response on two convolvers at 96 and 192 kHz in 64-sample
// blocks and hand both a new response every second, so a crossfade is part of the figure;
// their counter "audio_seconds" is seconds of audio per second: the real-time factor.
// BM_FadeBlock is the dearest single block: one 64-sample block in which a 2-second response
// fades in while another plays, after the input history has filled the room.
// BM_FftForward and BM_FftInverse time the convolver's transforms alone, split layout, per
// second of 48 kHz audio cut into blocks of half the length (as the near part runs them; 8192
// is the far part's size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/convolver.hpp"
#include "dsp/fft.hpp"
#include "dsp/irs.hpp"

namespace {

constexpr size_t SECOND = 48000;

std::vector<float> input(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

std::vector<float> user_taps(float rate) {
    auto x = input(static_cast<size_t>(2.0f * rate));
    for (size_t i = 0; i < x.size(); ++i) x[i] *= std::exp(-3.0f * float(i) / float(x.size()));
    return x;
}

void run(benchmark::State& state, const std::vector<float>& taps, float rate, size_t block) {
    const size_t b = 64;
    const size_t p = static_cast<size_t>(std::ceil(2.0f * rate / float(b))) + 2;
    dsp::convolver::Convolver conv(b, p);
    conv.set_response(std::make_shared<dsp::convolver::Response>(taps, b));
    // One second of audio at 48 kHz is processed per iteration, whatever the host rate, so
    // the figures compare directly; at 96 kHz a second of audio is twice this work.
    const auto source = input(SECOND);
    auto buffer = source;
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), buffer.begin());
        for (size_t at = 0; at < buffer.size(); at += block) conv.process(buffer.data() + at, std::min(block, buffer.size() - at));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SECOND);
}

void BM_CopyBaseline(benchmark::State& state) {
    const auto source = input(SECOND);
    std::vector<float> buffer(SECOND);
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), buffer.begin());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SECOND);
}
BENCHMARK(BM_CopyBaseline);

void BM_BuiltInResponse48k(benchmark::State& state) {
    static const auto taps = dsp::irs::model_response(0, 0, 2, 1.0f, 0.0f, 0.0f, 48000.0f);
    run(state, taps, 48000.0f, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_BuiltInResponse48k)->Arg(64)->Arg(37)->Unit(benchmark::kMicrosecond);

void BM_UserTwoSeconds48k(benchmark::State& state) {
    static const auto taps = user_taps(48000.0f);
    run(state, taps, 48000.0f, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_UserTwoSeconds48k)->Arg(64)->Arg(37)->Unit(benchmark::kMicrosecond);

void BM_UserTwoSeconds96k(benchmark::State& state) {
    static const auto taps = user_taps(96000.0f);
    run(state, taps, 96000.0f, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_UserTwoSeconds96k)->Arg(64)->Arg(37)->Unit(benchmark::kMicrosecond);

// Two convolvers (left and right) over one second of audio at the rate, in 64-sample blocks;
// every second both get the other of two responses, which they compute and fade in.
void BM_UserTwoSecondsStereo(benchmark::State& state) {
    const auto rate = static_cast<float>(state.range(0));
    const size_t b = 64, second = static_cast<size_t>(rate);
    const size_t p = static_cast<size_t>(std::ceil(2.0f * rate / float(b))) + 2;
    std::shared_ptr<const dsp::convolver::Response> responses[2][2];
    for (size_t side = 0; side < 2; ++side)
        for (size_t which = 0; which < 2; ++which) {
            auto taps = user_taps(rate);
            if (side + which > 0) std::rotate(taps.begin() + 1, taps.begin() + 1 + 97 * (2 * side + which), taps.end());
            responses[side][which] = std::make_shared<dsp::convolver::Response>(taps, b);
        }
    std::vector<dsp::convolver::Convolver> convolvers;
    for (size_t side = 0; side < 2; ++side) {
        convolvers.emplace_back(b, p);
        convolvers[side].set_response(responses[side][0]);
    }
    const auto source = input(second);
    std::vector<float> left(second), right(second);
    size_t which = 0;
    const auto one_second = [&] {
        which ^= 1;
        for (size_t side = 0; side < 2; ++side) convolvers[side].set_response(responses[side][which]);
        std::copy(source.begin(), source.end(), left.begin());
        std::copy(source.begin(), source.end(), right.begin());
        for (size_t at = 0; at < second; at += b) {
            const size_t n = std::min(b, second - at);
            convolvers[0].process(left.data() + at, n);
            convolvers[1].process(right.data() + at, n);
        }
    };
    // The input history fills the whole response first, as it does after two seconds of play.
    for (int s = 0; s < 3; ++s) one_second();
    for (auto _ : state) {
        one_second();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UserTwoSecondsStereo)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

void BM_FadeBlock(benchmark::State& state) {
    const auto rate = static_cast<float>(state.range(0));
    const size_t b = 64;
    const size_t p = static_cast<size_t>(std::ceil(2.0f * rate / float(b))) + 2;
    std::shared_ptr<const dsp::convolver::Response> responses[2];
    for (size_t which = 0; which < 2; ++which) {
        auto taps = user_taps(rate);
        std::rotate(taps.begin() + 1, taps.begin() + 1 + 97 * which, taps.end());
        responses[which] = std::make_shared<dsp::convolver::Response>(taps, b);
    }
    dsp::convolver::Convolver conv(b, p);
    conv.set_response(responses[0]);
    auto source = input(static_cast<size_t>(3.0f * rate));
    for (size_t at = 0; at < source.size(); at += b) conv.process(source.data() + at, b);
    std::vector<float> block(source.begin(), source.begin() + b);
    size_t which = 0;
    for (auto _ : state) {
        which ^= 1;
        conv.set_response(responses[which]);
        conv.process(block.data(), b);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_FadeBlock)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// One transform of n points for every n / 2 samples of one second at 48 kHz.
void fft_per_second(benchmark::State& state, bool inverse) {
    const size_t n = static_cast<size_t>(state.range(0));
    dsp::fft::RealFft<float> plan(n);
    const auto x = input(n);
    std::vector<float> re(plan.bins()), im(plan.bins()), out(n);
    plan.forward_split(x.data(), re.data(), im.data());
    const size_t transforms = SECOND / (n / 2);
    for (auto _ : state) {
        for (size_t t = 0; t < transforms; ++t) {
            if (inverse) {
                plan.inverse_split(re.data(), im.data(), out.data());
                benchmark::DoNotOptimize(out.data());
            } else {
                plan.forward_split(x.data(), re.data(), im.data());
                benchmark::DoNotOptimize(re.data());
                benchmark::DoNotOptimize(im.data());
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SECOND);
}

void BM_FftForward(benchmark::State& state) { fft_per_second(state, false); }
BENCHMARK(BM_FftForward)->Arg(32)->Arg(128)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_FftInverse(benchmark::State& state) { fft_per_second(state, true); }
BENCHMARK(BM_FftInverse)->Arg(32)->Arg(128)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
