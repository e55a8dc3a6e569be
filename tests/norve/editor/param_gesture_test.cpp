// Gestures reach the parameter tree and the host in the order sent; nothing that is not a
// finite value gets through.
#include "norve/editor/param_gesture.hpp"

#include "norve/core/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using norve_editor::ParamEdit;
using norve_editor::ParamMessage;

// The host's gesture interface as a log of calls, in order.
struct HostLog final : norve_editor::GestureSink {
    // Each entry is one call as text, so a single vector comparison checks order, ids and values
    // together.
    std::vector<std::string> calls;
    void begin_edit(uint32_t id) override { calls.push_back("begin " + std::to_string(id)); }
    // std::to_string prints six decimals for a double, so 0.25 is logged as "0.250000".
    void perform_edit(uint32_t id, double v) override { calls.push_back("perform " + std::to_string(id) + " " + std::to_string(v)); }
    void end_edit(uint32_t id) override { calls.push_back("end " + std::to_string(id)); }
};

// The last three numbers of each entry are minimum, maximum and default in plain units, while
// edits carry values from 0 to 1.
struct Set final : norve_core::ParamSet {
    Set() {
        add({norve_core::ParamKind::Float, 7, "Highs", 0, 10, 5});
        add({norve_core::ParamKind::Float, 8, "Balance", -1, 1, 0});
        seal();
    }
};

struct Tree {
    Set set;
};

TEST(ParamGesture, OneShotIsBeginSetEndAndClamps) {
    // The request of 1.5 is above the normalized range and has to come back as 1.0.
    EXPECT_EQ(norve_editor::one_shot(7, 1.5),
              (ParamMessage{ParamEdit::begin(7), ParamEdit{ParamEdit::Kind::Set, 7, 1.0}, ParamEdit::end(7)}));
    EXPECT_EQ(ParamEdit::set(7, -0.25).value, 0.0);
}

TEST(ParamGesture, GroupedBatchAppliesInOrderToTreeThenHost) {
    Tree tree;
    HostLog host;
    // All begins, then all sets, then all ends: one grouped gesture over two parameters.
    ParamMessage grouped{ParamEdit::begin(7), ParamEdit::begin(8), ParamEdit::set(7, 0.25), ParamEdit::set(8, 1.0),
                         ParamEdit::end(7), ParamEdit::end(8)};
    norve_editor::apply(grouped, &tree.set, &host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 7", "begin 8", "perform 7 0.250000", "perform 8 1.000000",
                                                    "end 7", "end 8"}));
    // 0.25 of the range 0 to 10 is 2.5; for parameter 8, 1.0 is the top of -1 to 1.
    EXPECT_DOUBLE_EQ(*tree.set.get_plain(7), 2.5);
    EXPECT_DOUBLE_EQ(*tree.set.get_plain(8), 1.0);
}

TEST(ParamGesture, NonFiniteSetNeverReachesTreeOrHost) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Tree tree;
        HostLog host;
        norve_editor::apply(norve_editor::one_shot(7, bad), &tree.set, &host);
        // Only the set is dropped. The begin and end still arrive as a pair, so the host is not
        // left with an open gesture.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 7", "end 7"})) << bad;
        EXPECT_DOUBLE_EQ(*tree.set.get_plain(7), 5.0) << bad;
    }
}

TEST(ParamGesture, WithoutHostOnlyTheTreeChanges) {
    Tree tree;
    // Normalized 0.0 maps to the minimum -1, which differs from the default 0, so an edit that was
    // ignored would show.
    norve_editor::apply(norve_editor::one_shot(8, 0.0), &tree.set, nullptr);
    EXPECT_DOUBLE_EQ(*tree.set.get_plain(8), -1.0);
}

}  // namespace
