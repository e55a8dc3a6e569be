/*
 * Measures two channels by filtering copies of them, cutting the result into overlapping blocks
 * and gating those blocks twice. The strike comes from the blocks that pass the first gate;
 * integrated loudness and lean come from those that pass both. Correlation and side-over-mid use
 * every filtered sample, with no gating. Silence is carried as infinities and NaN rather than
 * reported as an error.
 */
#include "levels/measure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace levels {

namespace {

struct Biquad {
    double b0, b1, b2, a0, a1, a2;
};

// The two K-weighting stages designed for the rate by the bilinear transform: the head's
// high shelf (+4 dB above about 1.7 kHz) and the 38 Hz high pass.
std::pair<Biquad, Biquad> k_weighting(double rate) {
    const double ks = std::tan(5284.078578647628 / rate);
    const double qs = 0.7071752369554196, vh = 1.5848647011308556, vb = 1.2587209302325617;
    const Biquad shelf{vh + vb * ks / qs + ks * ks, 2.0 * (ks * ks - vh), vh - vb * ks / qs + ks * ks,
                       1.0 + ks / qs + ks * ks,     2.0 * (ks * ks - 1.0), 1.0 - ks / qs + ks * ks};
    const double kh = std::tan(119.8061151453059 / rate);
    const double qh = 0.5003270373238773;
    const Biquad high_pass{1.0, -2.0, 1.0, 1.0 + kh / qh + kh * kh, 2.0 * (kh * kh - 1.0), 1.0 - kh / qh + kh * kh};
    return {shelf, high_pass};
}

void filter(const Biquad& f, std::vector<double>& x) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = (f.b0 * v + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2) / f.a0;
        // The order matters: each older value is saved before it is overwritten, and v must reach
        // x1 before the output replaces it.
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = y;
    }
}

std::vector<double> weighted(std::span<const float> samples, double rate) {
    std::vector<double> x(samples.begin(), samples.end());
    const auto [shelf, high_pass] = k_weighting(rate);
    filter(shelf, x);
    filter(high_pass, x);
    return x;
}

// A mean square of 0 gives -inf, which fails the absolute gate without a special case.
double loudness(double mean_square) { return -0.691 + 10.0 * std::log10(mean_square); }

struct Block {
    double zl, zr, l;
};

}  // namespace

std::optional<Measures> measure(std::span<const float> left, std::span<const float> right, double rate) {
    const double b_real = std::floor(0.4 * rate);
    // A NaN or negative rate gives 0, and a huge one saturates, because casting an out-of-range
    // double is undefined. At 48000 Hz b is 19200 and the hop h is 4800.
    const size_t b = !(b_real > 0.0) ? 0 : b_real >= double(SIZE_MAX) ? SIZE_MAX : static_cast<size_t>(b_real);
    const size_t h = b / 4;
    if (b == 0 || h == 0) return std::nullopt;

    const std::vector<double> kl = weighted(left, rate), kr = weighted(right, rate);
    const size_t n = kl.size();
    std::vector<Block> blocks;
    // With 30000 samples at 48000 Hz, last is 10800 / 4800 = 2, so blocks start at 0, 4800 and
    // 9600, and the final 1200 samples fall in no block. Input shorter than b gives one short
    // block; empty input gives a NaN loudness, which the gate drops.
    const size_t last = (n > b ? n - b : 0) / h;
    for (size_t i = 0; i <= last; ++i) {
        const size_t begin = i * h, end = std::min(begin + b, n);
        double sl = 0, sr = 0;
        for (size_t j = begin; j < end; ++j) sl += kl[j] * kl[j];
        // A right channel shorter than the left counts as silent beyond its end.
        for (size_t j = begin; j < end && j < kr.size(); ++j) sr += kr[j] * kr[j];
        const double count = double(end - begin);
        blocks.push_back({sl / count, sr / count, loudness((sl + sr) / count)});
    }

    std::vector<Block> kept;
    for (const Block& k : blocks)
        if (k.l > -70.0) kept.push_back(k);

    const double inf = std::numeric_limits<double>::infinity();
    Measures m{-inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    if (!kept.empty()) {
        std::vector<double> l;
        for (const Block& k : kept) l.push_back(k.l);
        std::sort(l.begin(), l.end());
        // Nearest rank, counted from 1: for 30 blocks, ceil(28.5) = 29 picks index 28, the second
        // loudest.
        const auto k = static_cast<size_t>(std::ceil(0.95 * double(l.size())));
        m.strike = l[std::max<size_t>(k, 1) - 1];

        double sum = 0;
        for (const Block& k : kept) sum += k.zl + k.zr;
        // The relative gate averages energies, not the blocks' LUFS values, before taking the
        // logarithm.
        const double gate = loudness(sum / double(kept.size())) - 10.0;
        double gated = 0, zl = 0, zr = 0;
        size_t count = 0;
        for (const Block& k : kept) {
            if (!(k.l > gate)) continue;
            gated += k.zl + k.zr, zl += k.zl, zr += k.zr, ++count;
        }
        if (count > 0) {
            m.integrated = loudness(gated / double(count));
            m.lean = 10.0 * std::log10(zr / zl);
        }
    }

    double d = 0, e = 0, c = 0;
    for (double v : kl) d += v * v;
    for (double v : kr) e += v * v;
    for (size_t j = 0; j < std::min(kl.size(), kr.size()); ++j) c += kl[j] * kr[j];
    m.correlation = d * e > 0.0 ? c / std::sqrt(d * e) : 0.0;
    // d + e - 2c is the energy of left minus right for channels of equal length. Identical
    // channels give -inf, and two silent ones 0 / 0, a NaN.
    m.side_mid = 10.0 * std::log10((d + e - 2.0 * c) / (d + e + 2.0 * c));
    return m;
}

double strike_of(const std::optional<Measures>& measures) {
    return measures ? measures->strike : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace levels
