// Flush-to-zero and denormals-are-zero for one scope: the floating-point mode every piece of
// the signal chain runs in. Results that would be subnormal become zero and subnormal
// operands count as zero, so a decaying tail (a recursive filter, a reverb after the last
// note) never drops into the slow subnormal range. The thread's previous control register
// (the SSE MXCSR, bits 0x8040 set here) comes back whole at the end of the scope, its
// exception flags included, so a host's or a tool's own setting survives.
//
// Whatever runs the signal blocks holds one around them: the engine's process() (and so the
// plug-ins, the offline render and every tool built on it), the calibration rig, and the
// benchmarks that drive blocks directly. Two register writes: real-time safe.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace dsp {

class FlushDenormals {
public:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned BITS = 0x8040u;  // flush to zero (15) and denormals are zero (6)

    FlushDenormals() : previous_(_mm_getcsr()) { _mm_setcsr(previous_ | BITS); }
    ~FlushDenormals() { _mm_setcsr(previous_); }
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

#if defined(__x86_64__) || defined(__i386__)
private:
    unsigned previous_;
#endif
};

}  // namespace dsp
