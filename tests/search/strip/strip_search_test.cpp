// The strip compaction search on small problems with known optimal lengths, its feasibility test,
// its exchange hook and its repeatability. The layouts are checked by a test of the test's own
// for axis-parallel rectangles.
#include "search/strip/strip_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "search/strip/strip_check.hpp"
#include "strip_budget.hpp"
#include "strip_rectangles.hpp"

namespace sheetnest {
namespace {

using namespace strip_test;

TEST(StripSearchTest, SquaresAndRectanglesReachTheirKnownLengths) {
    const struct {
        const char* what;
        StripProblem problem;
        double optimum;
    } cases[] = {
        // Four unit squares in a strip a hair over 2 wide (touching counts as overlap): two
        // columns.
        {"squares",
         {{shape(rect(0, 0, 1, 1)), shape(rect(0, 0, 1, 1)), shape(rect(0, 0, 1, 1)),
           shape(rect(0, 0, 1, 1))},
          2.0 + 1e-6},
         2.0},
        // Two 3 x 1 bars beside a 2 x 3 block, strip 3 wide: 4 long only if the bars turn.
        {"bars that must turn",
         {{shape(rect(0, 0, 3, 1), {0, 90}), shape(rect(0, 0, 3, 1), {0, 90}),
           shape(rect(0, 0, 2, 3), {0})},
          3.0 + 1e-6},
         4.0},
    };
    for (const auto& c : cases) {
        const StripLayout layout = stripSearch(c.problem, budget(5000), {});
        EXPECT_TRUE(stripLayoutFeasible(c.problem, layout)) << c.what;
        expectRectanglesApart(c.problem, layout);
        EXPECT_LE(layout.length, c.optimum * (1 + 2e-3)) << c.what;
        EXPECT_GE(layout.length, c.optimum) << c.what;
    }
}

TEST(StripSearchTest, APartGoesIntoTheHoleOfAnother) {
    // A 10 x 10 frame with a 4 x 4 hole and a 3 x 3 square in a strip 10 wide: the square fits
    // only in the hole if the layout is to be 10 long.
    const StripProblem problem{
        {shape(rect(0, 0, 10, 10), {0}, {rect(3, 3, 7, 7)}), shape(rect(0, 0, 3, 3))}, 10.0};
    const StripLayout layout = stripSearch(problem, budget(5000), {});
    EXPECT_TRUE(stripLayoutFeasible(problem, layout));
    EXPECT_NEAR(layout.length, 10.0, 1e-3);
    const PlacedRect frame = placedBox(problem.items[0], layout.items[0]);
    const PlacedRect square = placedBox(problem.items[1], layout.items[1]);
    EXPECT_GE(square.x0, frame.x0 + 3);
    EXPECT_LE(square.x1, frame.x0 + 7);
    EXPECT_GE(square.y0, frame.y0 + 3);
    EXPECT_LE(square.y1, frame.y0 + 7);
}

TEST(StripSearchTest, AMoveBudgetAndASeedGiveTheSameLayoutEveryTime) {
    StripProblem problem{{}, 5.0};
    for (int k = 0; k < 9; ++k)
        problem.items.push_back(shape({{0, 0}, {2, 0}, {1 + 0.1 * k, 1.5}}, {0, 90, 180, 270}));
    const StripLayout a = stripSearch(problem, budget(1000, 5), {});
    const StripLayout b = stripSearch(problem, budget(1000, 5), {});
    ASSERT_EQ(a.items.size(), b.items.size());
    EXPECT_EQ(a.length, b.length);
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        EXPECT_EQ(a.items[i].angleDeg, b.items[i].angleDeg);
        EXPECT_EQ(a.items[i].dx, b.items[i].dx);
        EXPECT_EQ(a.items[i].dy, b.items[i].dy);
    }
    EXPECT_TRUE(stripLayoutFeasible(problem, a));
}

TEST(StripSearchTest, TheExchangeIsCalledAtFixedMoveCountsAndItsLayoutAndStopAreTaken) {
    StripProblem problem{{}, 2.0};
    for (int k = 0; k < 6; ++k)
        problem.items.push_back(shape(rect(0, 0, 0.99, 0.99)));
    // A layout 2.99 long from elsewhere: three columns of two squares.
    StripLayout offered{2.99, {}};
    for (int k = 0; k < 6; ++k)
        offered.items.push_back({0.0, static_cast<double>(k / 2), static_cast<double>(k % 2)});
    ASSERT_TRUE(stripLayoutFeasible(problem, offered));

    StripOptions options = budget(0);
    options.seconds = 0;
    options.moves = 1;  // spent at once; only the exchange may stop the search
    options.exchangeMoves = 50;
    int calls = 0;
    double lastSeen = 0.0;
    StripHooks hooks;
    hooks.exchange = [&](const StripLayout& mine, bool spent) {
        ++calls;
        lastSeen = mine.length;
        EXPECT_TRUE(spent);
        StripExchange e{calls == 1 ? offered : mine, calls == 3};
        return e;
    };
    StripCounters counters;
    const StripLayout layout = stripSearch(problem, options, hooks, &counters);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(counters.moves, 150);
    EXPECT_LE(layout.length, 2.99);
    EXPECT_LE(lastSeen, 2.99);
    EXPECT_TRUE(stripLayoutFeasible(problem, layout));
}

// With a time budget the search meets the others as soon as its time is up, not only after the
// moves between two exchanges: here far more moves than it could make.
TEST(StripSearchTest, TimeUpGoesToTheNextExchangeAtOnce) {
    StripProblem problem{{}, 4.0};
    for (int k = 0; k < 40; ++k)
        problem.items.push_back(shape(rect(0, 0, 0.99, 0.99)));
    StripOptions options = budget(0);
    options.seconds = 0.2;
    options.exchangeMoves = std::int64_t{1} << 50;
    int calls = 0;
    StripHooks hooks;
    hooks.exchange = [&](const StripLayout& mine, bool spent) {
        ++calls;
        EXPECT_TRUE(spent);
        return StripExchange{mine, spent};
    };
    const StripLayout layout = stripSearch(problem, options, hooks);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stripLayoutFeasible(problem, layout));
    expectRectanglesApart(problem, layout);
}

// A chain that explores takes a shorter layout from the exchange only when it follows the best
// of all, when its own best is longer than the offer by more than the gap allowed, or when its best
// has not improved for the moves allowed; else it keeps its own course until it compresses.
TEST(StripSearchTest, AnExploringChainTakesTheExchangedLayoutOnlyWhenARuleSaysSo) {
    StripProblem problem{{}, 5.0};
    for (int k = 0; k < 9; ++k)
        problem.items.push_back(shape({{0, 0}, {2, 0}, {1 + 0.1 * k, 1.5}}, {0, 90, 180, 270}));
    // What a long chain reaches, offered to short ones at their first exchange.
    const StripLayout offered = stripSearch(problem, budget(5000, 7), {});
    ASSERT_TRUE(stripLayoutFeasible(problem, offered));
    const struct {
        const char* what;
        bool follow;
        double gap;
        std::int64_t stall;
        bool takes;
    } cases[] = {
        {"no rule", false, -1.0, 0, false},
        {"follows", true, -1.0, 0, true},
        {"behind by more than the gap", false, 0.001, 0, true},
        {"behind by less than the gap", false, 10.0, 0, false},
        {"stuck for longer than allowed", false, -1.0, 1, true},
        {"not stuck for long enough", false, -1.0, 1000000, false},
    };
    for (const auto& c : cases) {
        StripOptions options = budget(200, 3);
        options.exchangeMoves = 50;
        options.compressionShare = 0.0;  // explores to the end
        options.followWhileExploring = c.follow;
        options.adoptGap = c.gap;
        options.adoptStall = c.stall;
        std::vector<double> seen;
        StripHooks hooks;
        hooks.exchange = [&](const StripLayout& mine, bool spent) {
            seen.push_back(mine.length);
            return StripExchange{seen.size() == 1 ? offered : mine, spent};
        };
        const StripLayout layout = stripSearch(problem, options, hooks);
        ASSERT_GE(seen.size(), 2u) << c.what;
        EXPECT_GT(seen[0], offered.length) << "the offer must be news to the chain";
        if (c.takes) {
            EXPECT_LE(seen[1], offered.length) << c.what;
            EXPECT_LE(layout.length, offered.length) << c.what;
        } else {
            EXPECT_GT(seen[1], offered.length) << c.what;
        }
        EXPECT_TRUE(stripLayoutFeasible(problem, layout)) << c.what;
    }
}

// The rounds of one group of threads, as StripHooks::groupPost and groupTake have them: a round's
// slots are kept until every thread of the group has taken them, so a thread may post its next
// round while another still takes the one before.
class ThreadRounds {
  public:
    explicit ThreadRounds(std::int32_t members) : members_(members) {}
    void post(std::int32_t member, std::int64_t round, const StripTeamSlot& mine) {
        std::lock_guard lock(mutex_);
        Round& r = rounds_[round];
        r.slots.resize(static_cast<std::size_t>(members_));
        r.slots[static_cast<std::size_t>(member)] = mine;
        ++r.posted;
        ready_.notify_all();
    }
    void take(std::int64_t round, StripTeamSlot* all) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return rounds_[round].posted == members_; });
        Round& r = rounds_[round];
        std::copy(r.slots.begin(), r.slots.end(), all);
        if (++r.taken == members_) rounds_.erase(round);
    }

  private:
    struct Round {
        std::vector<StripTeamSlot> slots;
        std::int32_t posted = 0, taken = 0;
    };
    std::int32_t members_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::map<std::int64_t, Round> rounds_;
};

// Runs a team of `size` searches on threads, their gather hook a meeting of the threads; the
// layout of each member. With `groupsAlone` and groups, each group's threads also meet alone
// (StripHooks::groupPost and groupTake), the processes split into groups as the program splits
// them.
std::vector<StripLayout> runTeam(const StripProblem& problem, StripOptions options,
                                 std::int32_t size, bool groupsAlone = false) {
    std::vector<StripTeamSlot> table(static_cast<std::size_t>(size));
    std::vector<double> shared;
    std::barrier meet(size);
    // Each process's group as the search splits the team, and a meeting and a table per group.
    std::vector<StripTeamGroup> groupOf;
    for (std::int32_t r = 0; r < size; ++r) {
        StripOptions o = options;
        o.teamRank = r;
        o.teamSize = size;
        groupOf.push_back(stripTeamGroupOf(o));
    }
    std::vector<std::unique_ptr<ThreadRounds>> groupRounds;
    for (std::int32_t r = 0; r < size; ++r) {
        if (groupOf[static_cast<std::size_t>(r)].first != r) continue;
        groupRounds.push_back(
            std::make_unique<ThreadRounds>(groupOf[static_cast<std::size_t>(r)].members));
    }
    std::vector<StripLayout> layouts(static_cast<std::size_t>(size));
    std::vector<std::thread> threads;
    for (std::int32_t r = 0; r < size; ++r) {
        threads.emplace_back([&, r, options]() mutable {
            options.teamRank = r;
            options.teamSize = size;
            StripHooks hooks;
            hooks.gather = [&](const StripTeamSlot& mine, StripTeamSlot* all) {
                table[static_cast<std::size_t>(r)] = mine;
                meet.arrive_and_wait();
                std::copy(table.begin(), table.end(), all);
                meet.arrive_and_wait();
            };
            hooks.broadcast = [&](double* values, int count, int root) {
                if (r == root) shared.assign(values, values + count);
                meet.arrive_and_wait();
                std::copy(shared.begin(), shared.end(), values);
                meet.arrive_and_wait();
            };
            if (groupsAlone && options.teamGroups > 0) {
                const StripTeamGroup g = groupOf[static_cast<std::size_t>(r)];
                ThreadRounds* rounds = groupRounds[static_cast<std::size_t>(g.group)].get();
                auto posted = std::make_shared<std::int64_t>(0);
                auto taken = std::make_shared<std::int64_t>(0);
                hooks.groupPost = [=](const StripTeamSlot& mine) {
                    rounds->post(r - g.first, (*posted)++, mine);
                };
                hooks.groupTake = [=](StripTeamSlot* all) { rounds->take((*taken)++, all); };
            }
            layouts[static_cast<std::size_t>(r)] = stripSearch(problem, options, hooks);
        });
    }
    for (std::thread& t : threads)
        t.join();
    return layouts;
}

void expectSameLayout(const StripLayout& a, const StripLayout& b, const char* what) {
    ASSERT_EQ(a.items.size(), b.items.size()) << what;
    EXPECT_EQ(a.length, b.length) << what;
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        EXPECT_EQ(a.items[i].angleDeg, b.items[i].angleDeg) << what << ", item " << i;
        EXPECT_EQ(a.items[i].dx, b.items[i].dx) << what << ", item " << i;
        EXPECT_EQ(a.items[i].dy, b.items[i].dy) << what << ", item " << i;
    }
}

TEST(StripSearchTest, ATeamHoldsOneLayoutReachesTheKnownLengthAndRepeats) {
    // Teams that split the items of each round, teams that split the passes, and teams in
    // groups, each group a pass whose items its processes split (groups of one and two, of two
    // and three, and more groups asked for than there are processes).
    // Rectangles that tile a 6 x 4 block exactly (strip a hair over 4 wide), in quarter turns:
    // 6 long is the optimum; then the squares and bars of the case above.
    StripProblem tiles{{}, 4.0 + 1e-6};
    for (const Loop& r : {rect(0, 0, 2, 2), rect(0, 0, 2, 2), rect(0, 0, 4, 1), rect(0, 0, 4, 1),
                          rect(0, 0, 1, 2), rect(0, 0, 1, 2), rect(0, 0, 2, 1), rect(0, 0, 2, 1)})
        tiles.items.push_back(shape(r, {0, 90}));
    const StripProblem squares{{shape(rect(0, 0, 1, 1)), shape(rect(0, 0, 1, 1)),
                                shape(rect(0, 0, 1, 1)), shape(rect(0, 0, 1, 1))},
                               2.0 + 1e-6};
    const struct {
        const char* what;
        const StripProblem& problem;
        double optimum;
        std::int32_t size;
        bool passes;
        std::int32_t groups;
    } cases[] = {{"tiles, 3 processes", tiles, 6.0, 3, false, 0},
                 {"tiles, 2 processes", tiles, 6.0, 2, false, 0},
                 {"squares, 6 processes (more than the items)", squares, 2.0, 6, false, 0},
                 {"tiles, 3 processes splitting passes", tiles, 6.0, 3, true, 0},
                 {"tiles, 2 processes splitting passes", tiles, 6.0, 2, true, 0},
                 {"tiles, 3 processes in 2 groups", tiles, 6.0, 3, true, 2},
                 {"tiles, 5 processes in 2 groups", tiles, 6.0, 5, true, 2},
                 {"squares, 3 processes in 4 groups", squares, 2.0, 3, true, 4}};
    // Groups meet at every round as a team, and (alone) within each group, the team meeting
    // once a pass is through.
    for (const auto& c : cases) {
        for (const bool alone : {false, true}) {
            if (alone && c.groups == 0) continue;
            StripOptions options = budget(1500, 11);
            options.exchangeMoves = 1000000;
            options.teamPasses = c.passes;
            options.teamGroups = c.groups;
            const std::string what = std::string(c.what) + (alone ? ", groups alone" : "");
            const std::vector<StripLayout> team = runTeam(c.problem, options, c.size, alone);
            for (std::size_t r = 1; r < team.size(); ++r)
                expectSameLayout(team[0], team[r], what.c_str());
            EXPECT_TRUE(stripLayoutFeasible(c.problem, team[0])) << what;
            expectRectanglesApart(c.problem, team[0]);
            EXPECT_LE(team[0].length, c.optimum * (1 + 2e-3)) << what;
            expectSameLayout(team[0], runTeam(c.problem, options, c.size, alone)[0], what.c_str());
        }
    }
}

TEST(StripSearchTest, RefusesShapesThatFitNowhereAndProblemsWithoutBudget) {
    const StripProblem wide{{shape(rect(0, 0, 1, 3), {0})}, 2.0};
    EXPECT_THROW(stripSearch(wide, budget(10), {}), std::invalid_argument);
    const StripProblem turnable{{shape(rect(0, 0, 1, 3), {0, 90})}, 2.0};
    EXPECT_NO_THROW(stripSearch(turnable, budget(10), {}));
    StripOptions none;
    none.seconds = 0;
    none.moves = 0;
    EXPECT_THROW(stripSearch(turnable, none, {}), std::invalid_argument);
    StripOptions team = budget(10);
    team.teamSize = 2;  // without a gather hook
    EXPECT_THROW(stripSearch(turnable, team, {}), std::invalid_argument);
    StripHooks gather;
    gather.gather = [](const StripTeamSlot&, StripTeamSlot*) {};
    team.teamPasses = true;  // without a broadcast hook
    EXPECT_THROW(stripSearch(turnable, team, gather), std::invalid_argument);
    team.teamPasses = false;
    team.teamGroups = 2;  // groups without a broadcast hook
    EXPECT_THROW(stripSearch(turnable, team, gather), std::invalid_argument);
    team.teamGroups = 0;
    team.teamRank = 2;  // not one of the team's
    EXPECT_THROW(stripSearch(turnable, team, gather), std::invalid_argument);
    for (const double step : {0.0, 1.0, -0.01}) {
        StripOptions options = budget(10);
        options.exploreRatio = step;
        EXPECT_THROW(stripSearch(turnable, options, {}), std::invalid_argument) << step;
    }
}

TEST(StripLayoutFeasibleTest, FaultsOfHandMadeLayouts) {
    const StripProblem problem{
        {shape(rect(0, 0, 1, 1), {0, 90}), shape(rect(0, 0, 4, 4), {0}, {rect(1, 1, 3, 3)})}, 4.0};
    const struct {
        const char* what;
        StripLayout layout;
        bool expect;
    } cases[] = {
        {"side by side", {5.5, {{0, 4.5, 0}, {0, 0, 0}}}, true},
        // Touching is no overlap; an overlap a millionth deep is.
        {"touching side by side", {5.0, {{0, 4, 0}, {0, 0, 0}}}, true},
        {"a millionth into the other", {5.0, {{0, 4 - 1e-6, 0}, {0, 0, 0}}}, false},
        {"in the hole", {4.0, {{0, 1.5, 1.5}, {0, 0, 0}}}, true},
        {"turned into the hole", {4.0, {{90, 2.5, 1.5}, {0, 0, 0}}}, true},
        {"filling the hole exactly", {4.0, {{0, 1, 1}, {0, 0, 0}}}, true},
        {"touching the hole's edge", {4.0, {{0, 1, 1.5}, {0, 0, 0}}}, true},
        {"a millionth into the hole's edge", {4.0, {{0, 1 - 1e-6, 1.5}, {0, 0, 0}}}, false},
        {"on the frame", {4.0, {{0, 0.5, 0.5}, {0, 0, 0}}}, false},
        {"below the strip", {5.5, {{0, 4.5, -0.5}, {0, 0, 0}}}, false},
        {"past the length", {5.0, {{0, 4.5, 0}, {0, 0, 0}}}, false},
        {"an angle it may not take", {5.5, {{180, 5.5, 1}, {0, 0, 0}}}, false},
        {"an item missing", {4.0, {{0, 0, 0}}}, false},
    };
    // One checker for all the layouts, one after another, keeps each orientation's frame apart.
    StripChecker checker(problem);
    for (const auto& c : cases) {
        EXPECT_EQ(stripLayoutFeasible(problem, c.layout), c.expect) << c.what;
        EXPECT_EQ(checker.feasible(c.layout), c.expect) << c.what << ", by one checker";
    }
}

// Items laid along the strip in the reverse of their order: the test goes by where they lie,
// and of several overlapping pairs it names the first in the items' order.
TEST(StripLayoutFeasibleTest, TheFirstOverlappingPairIsNamedWhereverTheyLie) {
    StripProblem problem{{}, 1.0};
    for (int k = 0; k < 6; ++k)
        problem.items.push_back(shape(rect(0, 0, 1, 1), {0}));
    StripLayout layout{6.0, {}};
    for (int k = 0; k < 6; ++k)
        layout.items.push_back({0, 5.0 - k, 0});
    StripChecker checker(problem);
    std::string why;
    EXPECT_TRUE(checker.feasible(layout, &why)) << why;
    layout.items[4].dx = 1.5;   // into item 3 (at 2)
    layout.items[0].dx = 4.25;  // into item 1 (at 4)
    EXPECT_FALSE(checker.feasible(layout, &why));
    EXPECT_EQ(why, "items 0 and 1 overlap");
    layout.items[0].dx = 5.0;
    EXPECT_FALSE(stripLayoutFeasible(problem, layout, &why));
    EXPECT_EQ(why, "items 3 and 4 overlap");
}

}  // namespace
}  // namespace sheetnest
