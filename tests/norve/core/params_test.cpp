// Sealing a parameter tree: an id used twice anywhere in it (the root and a nested set, or
// two nested sets) stops the program naming both parameters; a tree of distinct ids seals and
// finds every parameter by its id.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "norve/core/params.hpp"

namespace {

using namespace norve_core;

struct Leaf : ParamSet {
    Leaf(uint32_t id, const char* name) {
        add({ParamKind::Float, id, name, 0.0, 1.0, 0.5});
        seal();
    }
};

// ids: the root's parameter, then one in each of two nested sets.
struct Tree : ParamSet {
    Leaf alpha, beta;
    explicit Tree(std::array<uint32_t, 3> ids) : alpha(ids[1], "Alpha"), beta(ids[2], "Beta") {
        add({ParamKind::Float, ids[0], "Root", 0.0, 1.0, 0.5});
        nest("alpha", alpha);
        nest("beta", beta);
        seal();
    }
};

TEST(ParamSetDeathTest, AnIdUsedTwiceInTheTreeStopsNamingBoth) {
    struct Case {
        std::array<uint32_t, 3> ids;
        const char* message;
    };
    const Case cases[] = {
        {{1, 5, 5}, "duplicate parameter ID 5: 'Alpha' and 'Beta'"},
        {{7, 7, 2}, "duplicate parameter ID 7: 'Root' and 'Alpha'"},
        {{9, 3, 9}, "duplicate parameter ID 9: 'Root' and 'Beta'"},
    };
    for (const auto& c : cases) EXPECT_DEATH(Tree tree(c.ids), c.message) << c.message;
}

TEST(ParamSet, DistinctIdsSealAndAreFound) {
    Tree tree(std::array<uint32_t, 3>{30, 10, 20});
    const std::pair<uint32_t, const char*> expected[] = {{10, "Alpha"}, {20, "Beta"}, {30, "Root"}};
    for (const auto& [id, name] : expected) {
        ASSERT_NE(tree.find(id), nullptr) << id;
        EXPECT_EQ(tree.find(id)->info().name, name);
    }
    EXPECT_EQ(tree.find(15), nullptr);
}

}  // namespace
