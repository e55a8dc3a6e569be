#include "dsp/triode_chain.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "dsp/wider_vectors.hpp"
#include "norve/core/fail.hpp"

namespace dsp::triode_chain {

namespace {

using stage::Triode;

// Long enough that the vector loops and the per-sub-block set-up pay off, short enough that
// the skew's start and end (fewer stages side by side) stay a small part of a block.
constexpr size_t SUB = 32;
constexpr size_t MAX_STAGES = 5;

// What one stage is working on in this round: its samples (read as input, written as output)
// and its two scratch rows.
struct Lane {
    Triode* stage;
    float* io;
    float* a;   // front's output, then the shaped signal, then the clipped one
    float* z4;  // envelope's output
    float* q2;  // the second charge after each sample
};

// The parts' states are copied into locals for a sub-block, so they stay in registers while
// the loop interleaves the stages, and copied back after.
template <size_t... K>
void fronts(std::index_sequence<K...>, const Lane* lanes) {
    std::array<Triode::Front, sizeof...(K)> f{lanes[K].stage->front()...};
    for (size_t i = 0; i < SUB; ++i) ((lanes[K].a[i] = f[K].step(lanes[K].io[i])), ...);
    ((lanes[K].stage->front() = f[K]), ...);
}

template <size_t... K>
void envelopes(std::index_sequence<K...>, const Lane* lanes) {
    std::array<Triode::Envelope, sizeof...(K)> e{lanes[K].stage->envelope()...};
    for (size_t i = 0; i < SUB; ++i)
        ((lanes[K].z4[i] = e[K].step(lanes[K].a[i], false), lanes[K].q2[i] = e[K].q2), ...);
    ((lanes[K].stage->envelope() = e[K]), ...);
}

template <size_t... K>
void backs(std::index_sequence<K...>, const Lane* lanes) {
    std::array<Triode::Back, sizeof...(K)> b{lanes[K].stage->back()...};
    for (size_t i = 0; i < SUB; ++i)
        ((lanes[K].io[i] = b[K].step(lanes[K].io[i], lanes[K].a[i], false)), ...);
    ((lanes[K].stage->back() = b[K]), ...);
}

// The pure parts over a sub-block, in vector registers (the file is built without trapping
// math, so that the selects become blends).
QUORVA_WIDER_VECTORS void shape(const Triode::Shape& s, float* __restrict a) {
    for (size_t i = 0; i < SUB; ++i) a[i] = s.apply(a[i]);
}

QUORVA_WIDER_VECTORS void clip(const Triode::Clip& c, float* __restrict a,
                               const float* __restrict z4, const float* __restrict q2) {
    for (size_t i = 0; i < SUB; ++i) a[i] = c.apply(z4[i], q2[i]);
}

// One round over `count` lanes, the sizes unrolled so each stage's state has registers of its
// own.
template <size_t N>
void round_of(const Lane* lanes) {
    fronts(std::make_index_sequence<N>{}, lanes);
    for (size_t k = 0; k < N; ++k) shape(lanes[k].stage->shape(), lanes[k].a);
    envelopes(std::make_index_sequence<N>{}, lanes);
    for (size_t k = 0; k < N; ++k)
        clip(lanes[k].stage->clip(), lanes[k].a, lanes[k].z4, lanes[k].q2);
    backs(std::make_index_sequence<N>{}, lanes);
}

constexpr std::array<void (*)(const Lane*), MAX_STAGES + 1> ROUNDS = {
    nullptr, round_of<1>, round_of<2>, round_of<3>, round_of<4>, round_of<5>};

}  // namespace

void process(std::span<Triode* const> stages, std::span<float> buffer) {
    const size_t count = stages.size();
    if (count == 0) return;
    if (count > MAX_STAGES) norve_core::fail("the triode chain runs at most five stages");
    const size_t blocks = buffer.size() / SUB;
    if (blocks > 0) {
        alignas(64) float a[MAX_STAGES][SUB], z4[MAX_STAGES][SUB], q2[MAX_STAGES][SUB];
        // Round t: stage j on sub-block t - j, for the stages whose sub-block exists.
        for (size_t t = 0; t < blocks + count - 1; ++t) {
            const size_t first = t >= blocks ? t - blocks + 1 : 0;
            const size_t last = t < count - 1 ? t : count - 1;
            Lane lanes[MAX_STAGES];
            for (size_t j = first; j <= last; ++j)
                lanes[j - first] = {stages[j], buffer.data() + (t - j) * SUB, a[j], z4[j], q2[j]};
            ROUNDS[last - first + 1](lanes);
        }
    }
    // What the sub-blocks left over goes stage by stage.
    for (Triode* stage : stages) {
        Triode s = *stage;
        for (size_t i = blocks * SUB; i < buffer.size(); ++i) buffer[i] = s.step(buffer[i]);
        *stage = s;
    }
}

}  // namespace dsp::triode_chain
