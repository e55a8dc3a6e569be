// The four product views in the state the tools measure and bake them: the tab and Use IRs
// of each view, every pedal slot holding an effect (Green, Orange, Rodent, Comp, Chorus,
// Boost, Green, Orange), no panel open.
#pragma once

#include "support/editor_harness.hpp"

namespace test_support {

struct ProductView {
    const char* key;
    ui::Tab tab;
    double use_irs;
};
inline constexpr ProductView PRODUCT_VIEWS[] = {{"amp", ui::Tab::Amp, 0},
                                                {"pedals", ui::Tab::Pedals, 0},
                                                {"cab-model", ui::Tab::Cabinet, 0},
                                                {"cab-ir", ui::Tab::Cabinet, 1}};

inline void show(EditorHarness& h, const ProductView& v) {
    constexpr double EFFECTS[] = {1, 2, 3, 4, 5, 6, 1, 2};
    for (uint32_t s = 0; s < 8; ++s) h.tree->set_plain(params::ids::pedal_base(s), EFFECTS[s]);
    h.ui().tab = v.tab;
    h.set_plain(5, v.use_irs);
}

}  // namespace test_support
