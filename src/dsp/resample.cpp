#include "dsp/resample.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "dsp/fft.hpp"

namespace dsp::resample {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double CUTOFF = 0.95;       // passband edge relative to the lower Nyquist rate
constexpr double HALF_WIDTH = 32.0;   // kernel half-width in cycles of the cutoff

double blackman(double d, double w) {
    return 0.42 + 0.5 * std::cos(PI * d / w) + 0.08 * std::cos(2.0 * PI * d / w);
}

// Output length: len x ratio rounded half away from zero, saturating at 0 and SIZE_MAX.
size_t output_length(size_t len, double ratio) {
    const double n = std::round(static_cast<double>(len) * ratio);
    if (!(n > 0.0)) return 0;
    if (n >= static_cast<double>(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(n);
}

// The lowering kernel around one output position t = floor(t) + fraction: for each input
// offset k = j - floor(t) in [-reach, reach], the sinc and window values at d = k - fraction,
// or nothing where |d| reaches the half-width. Because fraction = t - floor(t) is exact,
// k - fraction rounds to the same double as j - t, so a phase's values are the very ones the
// direct evaluation would give; outputs with equal fractions share one phase. With a ratio of
// 1/2 every fraction is 0, and otherwise the fractions repeat with the ratio's denominator
// within each power-of-two range of t, so a response needs a few hundred phases at most
// instead of a sine and two cosines per tap per output sample.
struct Phase {
    std::vector<double> sinc, window;  // 2 x reach + 1 entries, k = -reach first
    std::vector<uint8_t> inside;
};

// A ratio with a large denominator (an odd user rate) has nearly as many phases as outputs;
// past this many stored values the remaining outputs evaluate their own phase, as before.
constexpr size_t MOST_PHASE_ENTRIES = size_t{1} << 20;

Phase lowering_phase(double fraction, double c, double w, ptrdiff_t reach) {
    const size_t count = static_cast<size_t>(2 * reach + 1);
    Phase phase{std::vector<double>(count), std::vector<double>(count), std::vector<uint8_t>(count)};
    for (ptrdiff_t k = -reach; k <= reach; ++k) {
        const double d = static_cast<double>(k) - fraction;
        const size_t at = static_cast<size_t>(k + reach);
        if (std::fabs(d) >= w) continue;
        phase.inside[at] = 1;
        phase.sinc[at] = std::fabs(d) < 1e-9 ? c : std::sin(PI * c * d) / (PI * d);
        phase.window[at] = blackman(d, w);
    }
    return phase;
}

}  // namespace

std::vector<float> lower(std::span<const float> samples, double ratio, size_t n) {
    std::vector<float> out(n);
    const double c = CUTOFF * ratio;
    const double w = HALF_WIDTH / c;
    const double last = static_cast<double>(samples.size()) - 1.0;
    // Every j in [ceil(t - w), floor(t + w)] lies within w + 1 of floor(t).
    const ptrdiff_t reach = static_cast<ptrdiff_t>(std::ceil(w)) + 1;
    const size_t count = static_cast<size_t>(2 * reach + 1);
    std::unordered_map<uint64_t, Phase> phases;

    // Each output's sum is one chain of dependent additions, so LANES neighbouring outputs are
    // summed side by side, each in its own order. Their products are formed first, into rows
    // of LANES with +0 where an output takes no input: adding +0 leaves a sum as it is (a sum
    // that starts at +0 never becomes -0), so the rows add up lane by lane to the very sums
    // of the products alone.
    constexpr size_t LANES = 8;
    std::array<Phase, LANES> spare;  // phases evaluated for one output once the store is full
    std::vector<std::array<double, LANES>> products(count);
    struct Lane {
        const Phase* phase = nullptr;
        size_t from = 0;   // first input index
        size_t taps = 0;   // inputs from `from` on
        size_t first = 0;  // the phase entry of input `from`
    };
    for (size_t base = 0; base < n; base += LANES) {
        const size_t lanes = std::min(LANES, n - base);
        std::array<Lane, LANES> lane{};
        size_t longest = 0;
        for (size_t q = 0; q < lanes; ++q) {
            const double t = static_cast<double>(base + q) / ratio;
            const double whole = std::floor(t);
            const double fraction = t - whole;
            const uint64_t key = std::bit_cast<uint64_t>(fraction);
            auto found = phases.find(key);
            if (found == phases.end() && phases.size() * count < MOST_PHASE_ENTRIES)
                found = phases.emplace(key, lowering_phase(fraction, c, w, reach)).first;
            if (found == phases.end()) spare[q] = lowering_phase(fraction, c, w, reach);
            const double from = std::max(0.0, std::ceil(t - w));
            const double to = std::min(last, std::floor(t + w));
            Lane& l = lane[q];
            l.phase = found != phases.end() ? &found->second : &spare[q];
            l.from = static_cast<size_t>(from);
            l.taps = to >= from ? static_cast<size_t>(to - from) + 1 : 0;
            l.first = static_cast<size_t>(static_cast<ptrdiff_t>(from - whole) + reach);
            longest = std::max(longest, l.taps);
        }
        for (size_t k = 0; k < longest; ++k) products[k] = {};
        for (size_t q = 0; q < lanes; ++q) {
            const Lane& l = lane[q];
            const double* sinc = l.phase->sinc.data() + l.first;
            const double* window = l.phase->window.data() + l.first;
            const uint8_t* inside = l.phase->inside.data() + l.first;
            const float* x = samples.data() + l.from;
            // The same order of products as sample x sinc x window evaluated in place.
            for (size_t k = 0; k < l.taps; ++k) {
                if (inside[k]) products[k][q] = static_cast<double>(x[k]) * sinc[k] * window[k];
            }
        }
        std::array<double, LANES> sum{};
        for (size_t k = 0; k < longest; ++k)
            for (size_t q = 0; q < LANES; ++q) sum[q] += products[k][q];
        for (size_t q = 0; q < lanes; ++q) out[base + q] = static_cast<float>(sum[q]);
    }
    return out;
}

std::vector<float> resample(std::span<const float> samples, float source, float target) {
    if (samples.empty()) return {};
    if (std::fabs(source - target) < 0.001f) return {samples.begin(), samples.end()};
    const double ratio = static_cast<double>(target) / static_cast<double>(source);
    const size_t n = output_length(samples.size(), ratio);
    return ratio > 1.0 ? raise(samples, ratio, n) : lower(samples, ratio, n);
}

std::vector<float> raise(std::span<const float> samples, double ratio, size_t n) {
    const std::vector<double>& kernel = raising_kernel();
    const size_t m = kernel.size();
    const double support = static_cast<double>(m - 1) / static_cast<double>(KERNEL_STEPS);
    const double last = static_cast<double>(samples.size()) - 1.0;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / ratio + 1.0;
        const double from = std::max(0.0, std::ceil(t - support));
        const double to = std::min(last, std::floor(t));
        double sum = 0.0;
        for (double jd = from; jd <= to; jd += 1.0) {
            const double p = (t - jd) * static_cast<double>(KERNEL_STEPS);
            const size_t k = std::min(static_cast<size_t>(std::floor(p)), m - 2);
            const double value = kernel[k] + (kernel[k + 1] - kernel[k]) * (p - static_cast<double>(k));
            sum += static_cast<double>(samples[static_cast<size_t>(jd)]) * value;
        }
        out[i] = static_cast<float>(sum);
    }
    return out;
}

std::vector<double> minimum_phase(std::span<const double> kernel) {
    const size_t len = kernel.size();
    size_t n = 1;
    while (n < 16 * len) n <<= 1;
    if (n < 2) return {kernel.begin(), kernel.end()};  // nothing to reorder in one sample or none
    fft::RealFft<double> fft(n);
    const size_t bins = n / 2 + 1;
    std::vector<double> buffer(n, 0.0);
    std::copy(kernel.begin(), kernel.end(), buffer.begin());
    std::vector<std::complex<double>> spectrum(bins);
    fft.forward(buffer.data(), spectrum.data());
    for (auto& x : spectrum) x = {std::log(std::max(std::abs(x), 1e-300)), 0.0};
    // Our inverse is scaled by 1/n, so the cepstrum below already carries the 1/N.
    fft.inverse(spectrum.data(), buffer.data());
    for (size_t k = 1; k < n / 2; ++k) buffer[k] *= 2.0;
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1), buffer.end(), 0.0);
    fft.forward(buffer.data(), spectrum.data());
    for (auto& x : spectrum) x = std::exp(x);
    spectrum[0].imag(0.0);
    spectrum[n / 2].imag(0.0);
    fft.inverse(spectrum.data(), buffer.data());
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(len)};
}

const std::vector<double>& raising_kernel() {
    static const std::vector<double> kernel = [] {
        std::vector<double> k(KERNEL_LENGTH);
        const double w = 33.68421052631579;  // 32 / 0.95
        const double centre = static_cast<double>(KERNEL_LENGTH - 1) / 2.0;
        for (size_t i = 0; i < KERNEL_LENGTH; ++i) {
            const double h = (static_cast<double>(i) - centre) / static_cast<double>(KERNEL_STEPS);
            if (std::fabs(h) >= w) continue;
            const double s = std::fabs(h) < 1e-9 ? CUTOFF : std::sin(CUTOFF * PI * h) / (PI * h);
            k[i] = s * blackman(h, w);
        }
        k = minimum_phase(k);
        double sum = 0.0;
        for (double v : k) sum += v;
        const double scale = sum / static_cast<double>(KERNEL_STEPS);
        for (double& v : k) v /= scale;
        return k;
    }();
    return kernel;
}

}  // namespace dsp::resample
