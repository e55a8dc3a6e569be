/*
 * Works out the vector level on the first call, within the build's cap, and keeps it for later
 * calls.
 */
#include "dsp/wider_vectors.hpp"

namespace dsp {

VectorLevel widest_vector_level() {
    static const VectorLevel level = [] {
#if defined(QUORVA_WIDEST_VECTORS) && QUORVA_WIDEST_VECTORS == 0
        return VectorLevel::plain;
#else
        __builtin_cpu_init();
#if !defined(QUORVA_WIDEST_VECTORS) || QUORVA_WIDEST_VECTORS > 2
        // Asked before AVX2, which a processor with AVX-512 also has, so the reverse order would
        // settle for 8 lanes.
        if (__builtin_cpu_supports("avx512f")) return VectorLevel::avx512;
#endif
        return __builtin_cpu_supports("avx2") ? VectorLevel::avx2 : VectorLevel::plain;
#endif
    }();
    return level;
}

}  // namespace dsp
