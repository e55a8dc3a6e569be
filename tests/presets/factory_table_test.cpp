// The committed factory preset table: paths, names and uuids, and the 300 values each
// preset stores, against the telling values the presets are known by.
#include "tools/factory_presets.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "presets/factory.hpp"

namespace {

// Gives lookup by id. A repeated id would collapse into one entry, so the count of 300 is taken
// from the list and not from this map. Looking up a missing id with at() throws, which fails the
// test.
std::map<uint32_t, double> as_map(const std::vector<std::pair<uint32_t, double>>& pairs) {
    return {pairs.begin(), pairs.end()};
}

TEST(FactoryTable, RowsMatchTheEmbeddedPathsNamesAndUuids) {
    const auto& rows = factory_presets::rows();
    std::set<std::string_view> uuids;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].path, presets::FACTORY_PATHS[i]);
        // The path must be its own first three characters, then the name, then the extension, so
        // renaming a preset means changing both fields.
        EXPECT_EQ(std::string(rows[i].path), std::string(rows[i].path.substr(0, 3)) + std::string(rows[i].name) + ".norvepreset");
        const std::string_view u = rows[i].uuid;
        // Has to stop the test on a wrong length, because the loop below indexes all 36
        // characters.
        ASSERT_EQ(u.size(), 36u);
        for (size_t k = 0; k < 36; ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) EXPECT_EQ(u[k], '-');
            else EXPECT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
        }
        // In a random (version 4) UUID this digit is the version, and the one at 19 carries the
        // variant, which limits it to 8, 9, a or b.
        EXPECT_EQ(u[14], '4');
        EXPECT_NE(std::string_view("89ab").find(u[19]), std::string_view::npos);
        uuids.insert(u);
    }
    // Equal uuids would merge in the set, so a copied one lowers the count.
    EXPECT_EQ(uuids.size(), 16u);
}

TEST(FactoryTable, EveryPresetStoresThreeHundredValuesWithinRange) {
    for (const auto& row : factory_presets::rows()) {
        const auto pairs = factory_presets::values(row);
        ASSERT_EQ(pairs.size(), 300u) << row.path;
        for (const auto& [id, v] : pairs) {
            // These four ids must not appear in a preset's stored values.
            EXPECT_TRUE(id != 0 && id != 4 && id != 11 && id != 12) << id;
            const auto& info = params::info(id);
            EXPECT_GE(v, norve_core::range_min(info.range)) << row.path << " " << id;
            EXPECT_LE(v, norve_core::range_max(info.range)) << row.path << " " << id;
        }
        const auto m = as_map(pairs);
        EXPECT_EQ(m.at(2), 0.0);  // gate level, gate time and user impulse responses off
        EXPECT_EQ(m.at(3), 0.0);
        EXPECT_EQ(m.at(5), 0.0);
        size_t used = 0;
        // Each comparison adds 0 or 1, so this counts the slots whose base parameter is not zero;
        // it must equal the number of slots the row lists.
        for (uint32_t s = 0; s < 8; ++s) used += m.at(params::ids::pedal_base(s)) != 0;
        EXPECT_EQ(used, row.slots.size()) << row.path;
    }
}

TEST(FactoryTable, TellingValues) {
    // Rows count from zero here but from one in the failure message: row 9 with id 1 is reported
    // as row 10. Values are compared exactly, without a tolerance.
    struct Case { size_t row; uint32_t id; double value; };
    const Case cases[] = {
        {0, 1, -0.18}, {0, 100, 4.9778}, {0, 114, 7.95}, {0, 200, 2}, {0, 204, 0.99},
        {0, 1000, 5}, {0, 1050, 5}, {0, 1053, 5}, {0, 1054, 1},
        {1, 106, 7.5592}, {1, 205, 0.66}, {1, 201, 2},
        {2, 1000, 1}, {2, 1010, 3}, {2, 1011, 3.057}, {2, 1012, 10}, {2, 1013, 8}, {2, 1014, 1},
        {8, 1100, 5}, {8, 1150, 0}, {8, 1151, 5}, {8, 1152, 6}, {8, 1153, 5}, {8, 1010, 2.475},
        {9, 1, 4.94}, {9, 1000, 2}, {9, 1023, 5.025}, {9, 204, 2.01}, {9, 205, 2.01},
        {10, 206, 1}, {13, 107, 1.0374}, {13, 203, 2}, {15, 112, 1}, {15, 203, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(as_map(factory_presets::values(factory_presets::rows()[c.row])).at(c.id), c.value)
            << "row " << c.row + 1 << " id " << c.id;
}

}  // namespace
