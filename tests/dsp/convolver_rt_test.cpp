// Real-time rule for the convolver: handing over responses while it plays (long ones whose
// far part is computed in the fade block, short ones, at any point of a far period), clearing
// it and processing in odd call sizes make no forbidden call on a checked audio thread. The
// responses are built and held outside, as the preparation worker holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/convolver.hpp"
#include "rt_support/rt_check.hpp"

namespace {

using dsp::convolver::Convolver;
using dsp::convolver::Response;

TEST(RealTime, ResponsesChangeWhilePlayingWithoutAForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    const float rate = 192000.0f;
    const size_t b = 64;
    std::vector<std::shared_ptr<const Response>> responses;
    for (size_t taps : {size_t(60000), size_t(300), size_t(20000), size_t(2 * rate)}) {
        std::vector<float> h(taps);
        for (size_t i = 0; i < taps; ++i) h[i] = std::sin(0.37f * float(i)) * std::exp(-3.0f * float(i) / float(taps));
        responses.push_back(std::make_shared<Response>(h, b));
    }
    Convolver conv(b, size_t(std::ceil(2.0f * rate / float(b))) + 2);
    dsp::Prefault prefault;
    conv.visit_buffers(prefault);
    std::vector<float> buffer(4096);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = std::sin(0.01f * float(i));

    rt_check::reset();
    {
        rt_check::AudioThreadScope scope;
        const size_t calls[] = {64, 37, 1, 100, 4096, 13};
        for (size_t k = 0; k < 400; ++k) {
            if (k % 23 == 0) conv.set_response(responses[(k / 23) % responses.size()]);
            if (k == 250) conv.reset();
            conv.process(buffer.data(), calls[k % 6]);
        }
    }
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
}

}  // namespace
