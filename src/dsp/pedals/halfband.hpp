// Two-times half-band oversampler of a pedal slot: a polyphase IIR pair of branches of four
// first-order all-pass sections each. up() turns one host sample into two samples at the
// doubled rate; down() turns two processed samples back into one. The 32 state values (four
// branches of four (x1, y1) pairs) are cleared with the slot.
#pragma once

#include <array>

namespace dsp::pedals {

class HalfBand {
public:
    struct Pair {
        float a, b;
    };

    Pair up(float x) { return {run(up_a_, COEFFS_A, x), run(up_b_, COEFFS_B, x)}; }
    float down(float ya, float yb) {
        return 0.5f * (run(down_a_, COEFFS_A, yb) + run(down_b_, COEFFS_B, ya));
    }
    void reset() { up_a_ = up_b_ = down_a_ = down_b_ = {}; }

private:
    struct Section {
        float x1 = 0.0f, y1 = 0.0f;
    };
    using Branch = std::array<Section, 4>;

    static constexpr std::array<float, 4> COEFFS_A{0.0472898521f, 0.338517964f, 0.65527308f, 0.874512613f};
    static constexpr std::array<float, 4> COEFFS_B{0.172780618f, 0.506977677f, 0.776489913f, 0.958945692f};

    static float run(Branch& branch, const std::array<float, 4>& coeffs, float x) {
        for (size_t i = 0; i < 4; ++i) {
            Section& s = branch[i];
            const float y = coeffs[i] * (x - s.y1) + s.x1;
            s.x1 = x;
            s.y1 = y;
            x = y;
        }
        return x;
    }

    Branch up_a_, up_b_, down_a_, down_b_;
};

}  // namespace dsp::pedals
