// The committed manifests of the four product views (assets/layout/*.json) against the
// views as they measure now. They are the bake input of the artwork: a view change that
// moves a surface must be deliberate, and the new files are reviewed with it.
// Regenerate with QUORVA_WRITE_GOLDEN=1 after an intended change.
#include "support/editor_harness.hpp"
#include "ui/measure_layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using test_support::EditorHarness;

const std::filesystem::path FOLDER = std::filesystem::path(QUORVA_SOURCE_DIR) / "assets/layout";

std::string pretty(const layout::Manifest& m) {
    std::string out;
    layout::write_manifest_pretty(out, m);
    return out;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line that differs, so a failure names the component that moved.
std::string first_difference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
        if (!more_a && !more_b) return "identical";
        if (la != lb || more_a != more_b)
            return "line " + std::to_string(line) + ": committed " + (more_a ? la : "<end>") + ", measured " +
                   (more_b ? lb : "<end>");
    }
}

TEST(LayoutGolden, ProductViewsMatchTheCommittedManifests) {
    const bool write = std::getenv("QUORVA_WRITE_GOLDEN") != nullptr;
    for (const ui::ProductView& v : ui::PRODUCT_VIEWS) {
        const layout::Manifest m = ui::measure_product_view(v);
        ASSERT_EQ(m.view, v.key);
        EXPECT_EQ(layout::Manifest::validate(m), std::nullopt) << v.key;
        const std::filesystem::path path = FOLDER / (std::string(v.key) + ".json");
        const std::string live = pretty(m);
        if (write) {
            std::ofstream(path, std::ios::binary) << live;
            continue;
        }
        const std::string committed = read(path);
        EXPECT_EQ(committed, live) << path << "\n" << first_difference(committed, live);
    }
    if (write) GTEST_SKIP() << "manifests rewritten in " << FOLDER;
}

// Measuring twice gives the same bytes: nothing in a manifest depends on the clock, the
// order of earlier passes or a cache warmed by the first pass.
TEST(LayoutGolden, MeasuringIsRepeatable) {
    EditorHarness h;
    h.ui().tab = ui::Tab::Pedals;
    const layout::Manifest first = ui::measure_layout(h.ui(), h.tree);
    h.advance(3.5);
    EXPECT_EQ(pretty(ui::measure_layout(h.ui(), h.tree)), pretty(first));
}

}  // namespace
