// QUORVA_WIDER_VECTORS marks a loop-heavy function to be compiled for AVX-512, AVX2 and plain
// x86-64, the best picked when the program loads, so the binary runs on any x86-64 and uses
// wider vectors where the processor has them. Contraction stays off in every clone (the
// build's -ffp-contract=off), so each clone computes the same bits.
//
// The clones are picked by a resolver the dynamic loader runs while relocating, before
// ThreadSanitizer's runtime is up; an instrumented resolver crashes there, so that build has
// the plain version only.
//
// A clone is called through the resolver and never inlined, so mark the loop that calls a
// short kernel over and over, not the kernel: a call per sub-block, with its operands passed
// through memory, can cost more than the wider registers save.
//
// Code whose best form differs with the register width (not only the same loop wider) picks
// its kernel itself: widest_vector_level() says what this processor runs, and a kernel
// compiled for a level can also be called on purpose, as the benchmarks and the tests that
// compare the levels do.
//
// QUORVA_WIDEST_VECTORS=2 (AVX2) or 0 (plain x86-64), defined for the whole build, leaves the
// wider clones out, so a processor with AVX-512 runs what one without it would; the
// benchmarks use such builds to measure every level on one machine.
#pragma once

#if defined(__SANITIZE_THREAD__) || (defined(QUORVA_WIDEST_VECTORS) && QUORVA_WIDEST_VECTORS == 0)
#define QUORVA_WIDER_VECTORS
#elif defined(QUORVA_WIDEST_VECTORS) && QUORVA_WIDEST_VECTORS == 2
#define QUORVA_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QUORVA_WIDER_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

namespace dsp {

// plain: x86-64's SSE2, 4 floats a register; avx2: 8; avx512: 16.
enum class VectorLevel { plain, avx2, avx512 };

// The widest level the processor runs, no wider than the build's QUORVA_WIDEST_VECTORS.
VectorLevel widest_vector_level();

}  // namespace dsp
