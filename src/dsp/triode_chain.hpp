// The preamp's triode stages run over one block.
//
// Stepped one stage after the other, each stage's update is a long chain of dependent
// operations per sample and the processor spends most of its time waiting on it. Here the
// block is cut into sub-blocks and the stages are skewed: while stage j works on sub-block
// t - j, stage j - 1 already works on sub-block t - j + 1. Within a sub-block the recursive
// parts of every stage (Front, Envelope, Back) run side by side in one loop, so their chains
// overlap, and the pure parts (Shape, Clip) run over the whole sub-block in vector registers.
// Every stage still sees the same samples in the same order with the same arithmetic, so the
// result is bit-identical to stepping the stages one after the other.
//
// Real-time safe: the scratch lives on the stack, nothing allocates.
#pragma once

#include <span>

#include "dsp/stage.hpp"

namespace dsp::triode_chain {

// Runs the stages in order over buffer in place. Every stage given must be active; at most
// five, the amplifier's count.
void process(std::span<stage::Triode* const> stages, std::span<float> buffer);

}  // namespace dsp::triode_chain
