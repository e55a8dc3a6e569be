// The measuring pass and the manifest fingerprint, each against a baseline in the same run.
// - Measure: building an editor-sized test view of about 300 components (25 sections of 12
//   marked elements: the section, knobs, labels and readouts, plus the panel) and laying it out and
//   collecting it, against building the element tree alone.
// - Fingerprint: the SHA-256 of a full manifest's compact JSON (writing it, then hashing)
//   against copying a string as long as that JSON.
#include "layout/manifest.hpp"

#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/text.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

using namespace norve_gui;
using layout::Component;

namespace {

struct Msg {};

Element<Msg> marked(std::string id, const char* kind, const char* appearance, Element<Msg> e) {
    return layout::mark(Component(std::move(id), kind, appearance), std::move(e));
}

// 25 sections x (1 section + 4 knobs + 4 labels + 3 readouts) = 300 components, plus the
// panel, over some 550 widgets.
Element<Msg> view() {
    auto body = Column<Msg>().spacing(2);
    for (int s = 0; s < 25; ++s) {
        auto row = Row<Msg>().spacing(4);
        for (int k = 0; k < 4; ++k) {
            int p = s * 4 + k;
            auto knob = marked(fmt::format("parameter.{}.knob", p), "knob", "aluminum",
                               Container<Msg>(Column<Msg>()).width(Length::fixed(14)).height(Length::fixed(14)));
            auto label = marked(fmt::format("parameter.{}.label", p), "label", "live-text",
                                Text<Msg>(fmt::format("KNOB {}", p)).size(9));
            row.push(Column<Msg>().push(std::move(knob)).push(std::move(label)));
        }
        row.push(marked(fmt::format("section.{}.value", s), "value", "live-text", Text<Msg>(fmt::format("{:.1} dB", s * 0.5))));
        row.push(marked(fmt::format("section.{}.unit", s), "value", "live-text", Text<Msg>("ms")));
        row.push(marked(fmt::format("section.{}.range", s), "value", "live-text", Text<Msg>("0 - 10")));
        body.push(marked(fmt::format("section.{}", s), "section", "engraved-boundary", std::move(row)));
    }
    return marked("surface.controls", "panel", "graphite",
                  Container<Msg>(std::move(body)).width(Length::fill()).height(Length::fill()));
}

const std::function<Element<Msg>()> VIEW = view;

void BM_BuildOnly(benchmark::State& state) {
    style::load_fonts();
    for (auto _ : state) {
        Element<Msg> root = view();
        benchmark::DoNotOptimize(root.get());
    }
}

void BM_MeasuringPass(benchmark::State& state) {
    style::load_fonts();
    size_t count = 0;
    for (auto _ : state) {
        layout::Manifest m = layout::resolve<Msg>("bench", VIEW);
        count = m.components.size();
        benchmark::DoNotOptimize(m.physical_sha256.data());
    }
    state.counters["components"] = double(count);
}

layout::Manifest full_manifest() { return layout::resolve<Msg>("bench", VIEW); }

void BM_CopyManifestText(benchmark::State& state) {
    const std::string text = layout::write_manifest(full_manifest());
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["bytes"] = double(text.size());
}

void BM_ManifestFingerprint(benchmark::State& state) {
    const layout::Manifest m = full_manifest();
    for (auto _ : state) {
        std::string hash = layout::Manifest::fingerprint(m);
        benchmark::DoNotOptimize(hash.data());
    }
}

}  // namespace

BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasuringPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyManifestText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManifestFingerprint)->Unit(benchmark::kMicrosecond);
