// The measuring pass and the GPU renderer see one layout: a view drawn headless through
// the renderer, at the zoom of 1 and of 1.5, yields exactly the components the measuring
// renderer collects. Text is the part most likely to differ (shaping, fallback faces), so
// the view is mostly text, some of it wrapped, scrolled and bold.
#include "layout/manifest.hpp"

#include "norve/gpu/headless.hpp"  // tests/norve/gpu: the headless context fixture
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/scrollable.hpp"
#include "norve/gui/widgets/text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace norve_gui;
using layout::Component;
using Msg = int;

Element<Msg> marked(std::string id, const char* kind, Element<Msg> e) {
    return layout::mark(Component(std::move(id), kind, "live-text"), std::move(e));
}

Element<Msg> view() {
    auto column = Column<Msg>().spacing(3).padding(Padding::all(8));
    column.push(marked("brand", "label", Text<Msg>("Quorva Amp Pro 2").size(18).font({"PT Sans", text::Weight::Bold})));
    column.push(marked("help", "value",
                       Text<Msg>("Gain sets how hard the preamp is driven; Presence lifts the upper mids. → ♯ 0.5 dB")
                           .width(Length::fixed(220))));
    auto list = Column<Msg>();
    for (int i = 0; i < 12; ++i) list.push(marked("row." + std::to_string(i), "menu-item", Text<Msg>("Preset " + std::to_string(i)).size(13)));
    column.push(ScrollableArea<Msg>(std::move(list)).height(Length::fixed(90)).id("rows"));
    return marked("surface.controls", "panel", Container<Msg>(std::move(column)).width(Length::fill()).height(Length::fill()));
}

TEST(MeasureAndGpu, GiveIdenticalComponents) {
    const auto measured = layout::resolve<Msg>("test", view).components;
    // Brand, help text and surface, plus the six rows that reach into the 90-point list.
    ASSERT_EQ(measured.size(), 9u);
    for (float scale : {1.0f, 1.5f}) {
        gpu_test::Headless gpu;
        ASSERT_TRUE(gpu.open(uint32_t(layout::LOGICAL_SIZE.width * scale), uint32_t(layout::LOGICAL_SIZE.height * scale)));
        gpu.begin(scale);
        UserInterface<Msg> ui(view(), layout::LOGICAL_SIZE);
        ui.draw(*gpu.renderer, {}, Cursor::unavailable());
        gpu.render();
        EXPECT_EQ(layout::collect(ui), measured) << "zoom " << scale;
    }
}

}  // namespace
