// Canonical forms, the number of distinct orders, and the making of neighbour orders.
#include "search/orders/neighbours.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "job/job.hpp"
#include "search/orders/sequence.hpp"
#include "support/sequences.hpp"

namespace sheetnest {
namespace {

using testing::sequenceOf;

using Order = std::vector<std::int32_t>;

// A job whose part types are the given (name, copies) blocks in this order; the parts are
// numbered block by block, so part numbers 0 .. copies-1 are copies of the first block.
// The job and the neighbour maker over it, in one object.
struct SearchJob {
    explicit SearchJob(const std::vector<std::pair<std::string, int>>& blocks);
    SearchJob(const SearchJob&) = delete;

    Job job;
    NeighbourMaker maker{job};
    PartList& parts = job.parts;
    std::vector<PartType>& partTypes = job.partTypes;
    std::int32_t& partCount = job.partCount;
    RandGenerator& rand = maker.rand;

    void canonicalForm(const Sequence& s, Sequence& out) const { maker.canonicalForm(s, out); }
    std::int64_t distinctOrderCount() const { return maker.distinctOrderCount(); }
    std::int32_t swapCount(std::int32_t n) { return maker.swapCount(n); }
    void randomSwap(Sequence& s) { maker.randomSwap(s); }
    std::int32_t makeNeighbours(Sequence current, std::vector<Sequence>& out, std::int32_t n,
                                const VisitedList& visited) {
        return maker.makeNeighbours(current, out, n, visited);
    }
};

SearchJob::SearchJob(const std::vector<std::pair<std::string, int>>& blocks) {
    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Polygon outer;
    outer.setPoints(4, square.data());
    std::vector<Part> parts;
    for (std::size_t t = 0; t < blocks.size(); ++t) {
        job.partTypes.push_back({blocks[t].first, static_cast<std::int32_t>(t)});
        for (int c = 0; c < blocks[t].second; ++c) {
            Part p;
            p.build(blocks[t].first, outer, HoleList());
            p.partNo = static_cast<std::int32_t>(parts.size());
            parts.push_back(p);
        }
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        job.parts.pushFront(*it);
    job.partCount = static_cast<std::int32_t>(parts.size());
}

Order canonical(const SearchJob& job, const Order& order) {
    Sequence form;
    job.canonicalForm(sequenceOf(order), form);
    return form.order;
}

TEST(CanonicalFormTest, CopiesOfOneTypeAreInterchangeable) {
    const SearchJob job({{"A", 2}, {"B", 1}});
    struct Case {
        Order order;
        Order form;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2}, {0, 0, 1}}, {{1, 0, 2}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 0}},
        {{2, 1, 0}, {1, 0, 0}}, {{2, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonical(job, c.order), c.form);
    Sequence form = sequenceOf({7, 7, 7, 7, 7}, 0.1);
    job.canonicalForm(sequenceOf({0, 2, 1}, 0.625), form);
    EXPECT_EQ(form.order, (Order{0, 1, 0}));
    EXPECT_EQ(form.efficiency, 0.625);
}

TEST(CanonicalFormTest, BlocksWithTheSameNameShareTheFirstBlocksNumber) {
    SearchJob job({{"A", 1}, {"A", 1}, {"B", 1}});
    EXPECT_EQ(canonical(job, {0, 1, 2}), (Order{0, 0, 2}));
    EXPECT_EQ(canonical(job, {2, 1, 0}), (Order{2, 0, 0}));
    // Part numbers are looked up by number, not by place in the list.
    job.parts[0].partNo = 2;
    job.parts[2].partNo = 0;
    EXPECT_EQ(canonical(job, {0, 1, 2}), (Order{2, 0, 0}));
}

TEST(DistinctOrderCountTest, MultinomialOfTheCopiesPerTypeSaturating) {
    struct Case {
        std::vector<int> copies;
        std::int64_t orders;
    };
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases = {
        {{1}, 1},
        {{5}, 1},
        {{2, 1}, 3},
        {{1, 1, 1}, 6},
        {{2, 2}, 6},
        {{3, 2, 2}, 210},
        {{5, 5, 5}, 756756},
        {{10, 1}, 11},
        {{30, 30}, 118264581564861424},                  // C(60, 30)
        {std::vector<int>(20, 1), 2432902008176640000},  // 20!
        {std::vector<int>(21, 1), most},                 // 21! is beyond the largest int64
        {{15, 7, 9, 12}, most},                          // shapes0: about 10^22.7
        {{33, 33}, 7219428434016265740},                 // C(66, 33), just below the limit
        {{34, 34}, most},                                // C(68, 34), just above it
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int>> blocks;
        for (std::size_t t = 0; t < c.copies.size(); ++t)
            blocks.emplace_back(std::string(1, static_cast<char>('A' + t)), c.copies[t]);
        EXPECT_EQ(SearchJob(blocks).distinctOrderCount(), c.orders) << blocks.size() << " types";
    }
}

// A generator advanced until its next draw is `value`.
RandGenerator beforeDraw(std::int32_t value) {
    RandGenerator rand;
    for (;;) {
        RandGenerator probe = rand;
        if (probe.draw() == value) return rand;
        rand.draw();
    }
}

TEST(SwapCountTest, FewExchangesAreTheMostLikely) {
    SearchJob job({{"A", 1}});
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(job.swapCount(1), 1);

    job.rand = beforeDraw(32767);
    EXPECT_EQ(job.swapCount(4), 4);
    job.rand = beforeDraw(0);
    EXPECT_EQ(job.swapCount(4), 1);

    // For 4 the chances are 0.4, 0.3, 0.2 and 0.1: a draw d gives 1 up to d = 13106
    // (13106.8 = 0.4 * 32767), 2 up to 22936, 3 up to 29490, and 4 above. One draw each call.
    job.rand = RandGenerator();
    RandGenerator reference;
    int counts[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        const std::int32_t d = reference.draw();
        const std::int32_t expected = d <= 13106 ? 1 : d <= 22936 ? 2 : d <= 29490 ? 3 : 4;
        const std::int32_t s = job.swapCount(4);
        ASSERT_EQ(s, expected) << "draw " << d;
        ++counts[s];
    }
    EXPECT_GT(counts[1], counts[2]);
    EXPECT_GT(counts[2], counts[3]);
    EXPECT_GT(counts[3], counts[4]);
    // Two exchanges at most for n = 2: chances 2/3 and 1/3.
    job.rand = beforeDraw(21844);  // 21844 / 32767 < 2/3
    EXPECT_EQ(job.swapCount(2), 1);
    job.rand = beforeDraw(21845);  // just above
    EXPECT_EQ(job.swapCount(2), 2);
}

TEST(RandomSwapTest, TwoDrawsPickTheEntriesToExchange) {
    SearchJob job({{"A", 5}});
    // The first draws are 41 and 18467: entries 41 % 5 = 1 and 18467 % 5 = 2.
    Sequence s = sequenceOf({0, 1, 2, 3, 4}, 0.5);
    job.randomSwap(s);
    EXPECT_EQ(s.order, (Order{0, 2, 1, 3, 4}));
    EXPECT_EQ(s.efficiency, 0.5);

    // A single entry exchanges with itself, still using two draws.
    Sequence one = sequenceOf({7});
    job.randomSwap(one);
    EXPECT_EQ(one.order, (Order{7}));
    RandGenerator reference;
    for (int i = 0; i < 4; ++i)
        reference.draw();
    EXPECT_EQ(job.rand.draw(), reference.draw());
}

TEST(MakeNeighboursTest, ARejectedAttemptKeepsItsExchanges) {
    // Parts A0, B1, C2, C3 in the order 0 1 2 3 with the fresh generator (41, 18467, 6334,
    // 26500, 19169, 15724, 11478, 29358, 26962, 24464): one exchange of entries 3 and 2 gives
    // 0 1 3 2, the same form as the current order, so it is rejected; then three exchanges
    // (1,0), (2,2), (2,0) from there give 3 0 1 2.
    SearchJob job({{"A", 1}, {"B", 1}, {"C", 2}});
    const Sequence current = sequenceOf({0, 1, 2, 3}, 0.42);
    VisitedList visited;
    visited.insertSorted(sequenceOf(canonical(job, current.order), 0.42));
    std::vector<Sequence> out;
    EXPECT_EQ(job.makeNeighbours(current, out, 1, visited), 1);
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0].order, (Order{3, 0, 1, 2}));
    EXPECT_EQ(out[0].efficiency, 0.42);
}

TEST(MakeNeighboursTest, NeverAVisitedOrRepeatedFormUntilEveryOrderIsTried) {
    // 3 + 2 + 2 parts: 210 distinct orders. Searching on until none is left visits each once.
    SearchJob job({{"A", 3}, {"B", 2}, {"C", 2}});
    Sequence current = sequenceOf({0, 1, 2, 3, 4, 5, 6}, 0);
    VisitedList visited;
    visited.insertSorted(sequenceOf(canonical(job, current.order)));
    std::set<Order> seen = {canonical(job, current.order)};
    std::vector<Sequence> out(10);
    int calls = 0;
    for (;;) {
        const Order before = current.order;
        const std::int32_t made = job.makeNeighbours(current, out, 10, visited);
        ++calls;
        EXPECT_EQ(current.order, before);  // the caller's order is not touched
        for (std::int32_t k = 0; k < made; ++k) {
            Order sorted = out[static_cast<std::size_t>(k)].order;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted, (Order{0, 1, 2, 3, 4, 5, 6}));  // a rearrangement of the parts
            const Order form = canonical(job, out[static_cast<std::size_t>(k)].order);
            ASSERT_FALSE(visited.contains(sequenceOf(form)));
            ASSERT_TRUE(seen.insert(form).second) << "form repeated within the call";
        }
        for (std::int32_t k = 0; k < made; ++k) {
            visited.insertSorted(
                sequenceOf(canonical(job, out[static_cast<std::size_t>(k)].order), 0.1 * k));
        }
        if (made < 10) {
            EXPECT_EQ(made, 209 % 10);
            break;
        }
        current = out[static_cast<std::size_t>(calls % 10)];  // wander
    }
    EXPECT_EQ(calls, 21);
    EXPECT_EQ(visited.count(), 210);
    EXPECT_EQ(seen.size(), 210u);
    EXPECT_EQ(job.makeNeighbours(current, out, 10, visited), 0);
}

TEST(MakeNeighboursTest, FewerNeighboursWhenFewerOrdersRemain) {
    struct Case {
        std::vector<std::pair<std::string, int>> blocks;
        std::int32_t made;
    };
    const std::vector<Case> cases = {
        {{{"A", 2}, {"B", 1}}, 2},    // 3 orders, one visited
        {{{"A", 4}}, 0},              // one type: one order
        {{{"A", 10}, {"B", 1}}, 10},  // 11 orders: exactly ten left
        {{{"A", 1}}, 0},
    };
    for (const Case& c : cases) {
        SearchJob job(c.blocks);
        Order initial;
        for (std::int32_t i = 0; i < job.partCount; ++i)
            initial.push_back(i);
        VisitedList visited;
        visited.insertSorted(sequenceOf(canonical(job, initial)));
        std::vector<Sequence> out;
        const std::int32_t made = job.makeNeighbours(sequenceOf(initial), out, 10, visited);
        EXPECT_EQ(made, c.made) << job.partCount << " parts";
        std::set<Order> forms = {canonical(job, initial)};
        for (std::int32_t k = 0; k < made; ++k)
            forms.insert(canonical(job, out[static_cast<std::size_t>(k)].order));
        EXPECT_EQ(forms.size(), static_cast<std::size_t>(made) + 1);
    }
}

}  // namespace
}  // namespace sheetnest
