// QUORVA_WIDER_VECTORS marks a loop-heavy function to be compiled for AVX-512, AVX2 and plain
// x86-64, the best picked when the program loads, so the binary runs on any x86-64 and uses
// wider vectors where the processor has them. Contraction stays off in every clone (the
// build's -ffp-contract=off), so each clone computes the same bits.
//
// The clones are picked by a resolver the dynamic loader runs while relocating, before
// ThreadSanitizer's runtime is up; an instrumented resolver crashes there, so that build has
// the plain version only.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QUORVA_WIDER_VECTORS
#else
#define QUORVA_WIDER_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
