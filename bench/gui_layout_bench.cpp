// Laying out an editor-sized view: about 500 elements, 200 of them texts. Compares
// building the element tree alone with building and laying it out, and laying out with the
// state tree kept from the previous rebuild (texts only re-fitted) against a fresh state
// tree (every text shaped again).
#include "norve/gui/font_registry.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

using namespace norve_gui;

namespace {

struct Msg {};

// 10 rows of 10 cells, each a container, a column, two texts and a spacer: 512 elements,
// 200 of them texts.
Element<Msg> view() {
    auto body = Column<Msg>().spacing(4);
    for (int s = 0; s < 10; ++s) {
        auto row = Row<Msg>().spacing(6);
        for (int k = 0; k < 10; ++k) {
            row.push(Container<Msg>(Column<Msg>()
                                        .push(Text<Msg>(fmt::format("KNOB {}", s * 10 + k)).size(13))
                                        .push(Text<Msg>(fmt::format("{:.1} dB", s * 0.5 - k)).size(12))
                                        .push(Space<Msg>(Length::fill(), Length::fixed(4))))
                         .width(Length::fill())
                         .padding(Padding::all(2)));
        }
        body.push(std::move(row));
    }
    return Container<Msg>(std::move(body)).width(Length::fill()).height(Length::fill());
}

const Limits window{{}, {864, 476}, false, false};

void BM_BuildOnly(benchmark::State& state) {
    text::load_embedded_fonts();
    for (auto _ : state) {
        Element<Msg> root = view();
        benchmark::DoNotOptimize(root.get());
    }
}

void BM_LayoutUncached(benchmark::State& state) {
    text::load_embedded_fonts();
    for (auto _ : state) {
        Element<Msg> root = view();
        Tree tree(root.widget());
        Node node = root.widget().layout(tree, window);
        benchmark::DoNotOptimize(node.bounds);
    }
}

void BM_LayoutCached(benchmark::State& state) {
    text::load_embedded_fonts();
    Element<Msg> first = view();
    Tree tree(first.widget());
    first.widget().layout(tree, window);
    for (auto _ : state) {
        Element<Msg> root = view();
        tree.diff(root.widget());
        Node node = root.widget().layout(tree, window);
        benchmark::DoNotOptimize(node.bounds);
    }
}

}  // namespace

BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutUncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutCached)->Unit(benchmark::kMicrosecond);
