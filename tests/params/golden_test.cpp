// The committed golden table of all 304 descriptors, checked against the live tree so any
// change to an id, name, range, default or default text is deliberate.
// Regenerate with QUORVA_WRITE_GOLDEN=1 after an intended change, and review the diff.
#include "params.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace {

const char* GOLDEN = QUORVA_SOURCE_DIR "/tests/params/golden_params.tsv";

std::string describe(const params::ProParams& tree) {
    std::string out = "id\tname\tkind\tmin\tmax\tdefault\tdefault text\tsteps\tunit\n";
    for (const auto& info : tree.param_infos()) {
        const char* kind = info.display == norve_core::DisplayKind::Float     ? "float"
                           : info.display == norve_core::DisplayKind::Switch ? "switch"
                                                                              : "choice";
        out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", info.id, info.name, kind,
                           norve_core::range_min(info.range), norve_core::range_max(info.range), info.default_value,
                           *tree.format_value(info.id, info.default_value), norve_core::step_count(info),
                           norve_core::unit_text(info.unit));
    }
    return out;
}

TEST(GoldenParams, LiveTreeMatchesTheCommittedTable) {
    params::ProParams tree;
    const std::string live = describe(tree);
    if (std::getenv("QUORVA_WRITE_GOLDEN")) {
        std::ofstream(GOLDEN) << live;
        GTEST_SKIP() << "golden table rewritten";
    }
    std::ifstream in(GOLDEN);
    ASSERT_TRUE(in) << GOLDEN;
    std::stringstream golden;
    golden << in.rdbuf();
    std::istringstream a(golden.str()), b(live);
    std::string ga, lb;
    for (int line = 1;; ++line) {
        const bool more_a = bool(std::getline(a, ga));
        const bool more_b = bool(std::getline(b, lb));
        if (!more_a && !more_b) break;
        ASSERT_EQ(more_a ? ga : "<end>", more_b ? lb : "<end>") << "line " << line;
    }
}

}  // namespace
