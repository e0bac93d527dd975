// Placement orders, the list of orders already evaluated, and the exchange generator.
#include "search/orders/sequence.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/sequences.hpp"

namespace sheetnest {
namespace {

using testing::sequenceOf;

TEST(SequenceTest, AssignCopiesTheEntriesAndTheEfficiency) {
    std::vector<std::int32_t> source = {4, 2, 7, 1};
    Sequence s = sequenceOf({9, 9, 9, 9, 9, 9}, 0.1);
    s.assign(source.data(), 3, 0.75);
    source[0] = -1;  // the sequence has its own copy
    EXPECT_EQ(s.order, (std::vector<std::int32_t>{4, 2, 7}));
    EXPECT_EQ(s.count(), 3);
    EXPECT_EQ(s.efficiency, 0.75);
    s.assign(source.data(), 0, 0.5);
    EXPECT_EQ(s.count(), 0);
    s.assign(source.data(), -2, 0.5);
    EXPECT_EQ(s.count(), 0);

    const Sequence copy = sequenceOf({1, 2}, 0.3);
    Sequence assigned = sequenceOf({5, 6, 7});
    assigned = copy;
    EXPECT_EQ(assigned.order, copy.order);
    EXPECT_EQ(assigned.efficiency, 0.3);
}

TEST(SequenceTest, EqualsComparesTheEntriesOnly) {
    struct Case {
        std::vector<std::int32_t> a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1}, {0, 0, 1}, true},
        {{0, 0, 1}, {0, 1, 0}, false},
        {{0, 0}, {0, 0, 0}, false},
        {{}, {}, true},
        {{3}, {3}, true},
        {{3}, {}, false},
    };
    for (const Case& c : cases) {
        // Different efficiencies make no difference.
        EXPECT_EQ(sequenceOf(c.a, 0.5).equals(sequenceOf(c.b, 0.25)), c.equal);
        EXPECT_EQ(sequenceOf(c.b, 0.5).equals(sequenceOf(c.a, 0.25)), c.equal);
    }
}

std::vector<std::vector<std::int32_t>> ordersOf(const VisitedList& visited) {
    std::vector<std::vector<std::int32_t>> orders;
    visited.forEach([&orders](const Sequence& s) { orders.push_back(s.order); });
    return orders;
}

TEST(VisitedListTest, HighestEfficiencyFirstAndTiesInTheirInsertionOrder) {
    VisitedList visited;
    EXPECT_EQ(visited.count(), 0);
    EXPECT_FALSE(visited.contains(sequenceOf({})));
    EXPECT_FALSE(visited.contains(sequenceOf({0, 1})));

    visited.insertSorted(sequenceOf({1}, 0.5));
    visited.insertSorted(sequenceOf({2}, 0.7));
    visited.insertSorted(sequenceOf({3}, 0.6));
    visited.insertSorted(sequenceOf({4}, 0.7));
    visited.insertSorted(sequenceOf({5}, 0));
    visited.insertSorted(sequenceOf({6}, 0.7));
    EXPECT_EQ(ordersOf(visited),
              (std::vector<std::vector<std::int32_t>>{{2}, {4}, {6}, {3}, {1}, {5}}));
    EXPECT_EQ(visited.count(), 6);

    std::vector<double> efficiencies;
    visited.forEach([&efficiencies](const Sequence& s) { efficiencies.push_back(s.efficiency); });
    EXPECT_EQ(efficiencies, (std::vector<double>{0.7, 0.7, 0.7, 0.6, 0.5, 0}));
}

TEST(VisitedListTest, ContainsMatchesEntriesWhateverTheEfficiency) {
    VisitedList visited;
    Sequence s = sequenceOf({0, 1, 0}, 0.4);
    visited.insertSorted(s);
    s.order[0] = 1;  // the list keeps its own copy
    EXPECT_TRUE(visited.contains(sequenceOf({0, 1, 0}, 0.9)));
    EXPECT_TRUE(visited.contains(sequenceOf({0, 1, 0})));
    EXPECT_FALSE(visited.contains(sequenceOf({1, 1, 0}, 0.4)));
    EXPECT_FALSE(visited.contains(sequenceOf({0, 1}, 0.4)));
    EXPECT_FALSE(visited.contains(sequenceOf({0, 1, 0, 0}, 0.4)));
    // Negative entries and entries that differ in high bits are entries like any other.
    visited.insertSorted(sequenceOf({-1, 65536}, 0.1));
    EXPECT_TRUE(visited.contains(sequenceOf({-1, 65536})));
    EXPECT_FALSE(visited.contains(sequenceOf({-1, 0})));
    EXPECT_FALSE(visited.contains(sequenceOf({-1, 1})));
}

TEST(RandGeneratorTest, StartsFromStateOneLikeTheClassicRand) {
    RandGenerator rand;
    std::vector<std::int32_t> draws;
    for (int i = 0; i < 12; ++i)
        draws.push_back(rand.draw());
    EXPECT_EQ(draws, (std::vector<std::int32_t>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358,
                                                26962, 24464, 5705, 28145}));
    // Every draw lies in 0 .. 32767, and both ends turn up.
    bool sawZero = false;
    bool sawTop = false;
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t d = rand.draw();
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
        sawZero = sawZero || d == 0;
        sawTop = sawTop || d == 32767;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawTop);
}

}  // namespace
}  // namespace sheetnest
