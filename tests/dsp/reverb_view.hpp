// A read-only view into a reverb's inner parts for tests that check their design directly:
// the delay network (line lengths, band decays, output scale), the early-reflection loop and
// the mix amount the blend uses.
#pragma once

#include "dsp/reverb.hpp"

namespace dsp::reverb {

struct ReverbView {
    const Reverb& reverb;

    const Early& early() const { return reverb.early_; }
    const Network& network() const { return reverb.network_; }
    float mix_amount() const { return reverb.amount_; }
};

inline ReverbView view(const Reverb& reverb) { return {reverb}; }

}  // namespace dsp::reverb
