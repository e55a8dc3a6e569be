// The reverb's two vector kernels, compiled once per vector level with the lanes laid out
// for that level's register width: the delay network's lines over a chunk and the output
// chains over a segment. Every level computes the same bits: each lane does the scalar
// step's operations in the scalar step's order, only the grouping of lanes into registers
// and the order of independent work differ. Plain functions of their arguments, real-time
// safe.
#pragma once

#include <cstddef>

#include "dsp/reverb.hpp"
#include "dsp/wider_vectors.hpp"

namespace dsp::reverb {

struct Kernels {
    // Network::process's body: rows[i] points at line i's next n values, readable up to a
    // whole block of 16 (the values past n unused), and its n values are overwritten with the
    // values to push; even and odd get the tap sums. The input chain in `along` steps its
    // sample t with sample t.
    void (*lines)(Network::Bands& bands, float* feedback, float scale, const float* g, float* const* rows,
                  float* even, float* odd, size_t n, Alongside along);
    // process_chains for one chain (chains[0]) and for two.
    void (*one_chain)(OutputChain* const* chains, const float* const* w, float* const* y, size_t n);
    void (*two_chains)(OutputChain* const* chains, const float* const* w, float* const* y, size_t n);
};

// The kernels compiled for a level; only call them on a processor that runs that level.
const Kernels& kernels(VectorLevel level);

}  // namespace dsp::reverb
