// The overlap scores the strip search keeps for each pair against a plain reckoning of the same
// score: every pole of one shape against every pole of the other, one pair after another.
#include "search/strip/strip_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace sheetnest {
namespace {

using Loop = std::vector<Point>;

StripShape shape(Loop outline, std::vector<Loop> holes = {}) {
    StripShape s;
    s.outline = std::move(outline);
    s.holes = std::move(holes);
    s.anglesDeg = {0.0, 90.0, 180.0, 270.0};
    return s;
}

// The score of items i and j as placed: zero unless their regions meet, else the square root of
// the decayed depths of all pole pairs within reach (weighted by the smaller radius) plus eps²,
// times the square root of the shapes' scales.
double plainScore(const StripModel& model, const StripState& state, std::int32_t i,
                  std::int32_t j) {
    const ShapeFrame& fi = model.frame(i, state.pose(i).frame);
    const ShapeFrame& fj = model.frame(j, state.pose(j).frame);
    const Vec2 ti = state.pose(i).t, tj = state.pose(j).t;
    CollisionScratch scratch;
    scratch.reserve(model.maxVertices);
    if (!framesCollide(fi, ti, fj, tj, scratch)) return 0.0;
    const double eps = std::max(model.shape(i).epsilon, model.shape(j).epsilon);
    double sum = 0.0;
    for (const Circle& a : fi.poles)
        for (const Circle& b : fj.poles) {
            const double d = std::hypot(a.c.x + ti.x - b.c.x - tj.x, a.c.y + ti.y - b.c.y - tj.y);
            if (d > a.r + b.r + 20.0 * eps) continue;
            const double depth = a.r + b.r - d;
            const double decayed = depth >= eps ? depth : eps * eps / (2.0 * eps - depth);
            sum += decayed * std::min(a.r, b.r);
        }
    return std::sqrt(sum + eps * eps) * std::sqrt(model.shape(i).scale * model.shape(j).scale);
}

TEST(StripStateTest, PairScoresAndBoundedCostsAreThoseOfAllPolePairs) {
    StripProblem problem;
    problem.width = 30.0;
    // Ls, a frame with a hole, a thin triangle, squares, a rectangle and a hexagon: pole counts
    // that fill the score loop's lanes and ones that leave some to pad, and pairs that touch,
    // overlap deeply or nest.
    problem.items = {
        shape({{0, 0}, {8, 0}, {8, 2}, {2, 2}, {2, 7}, {0, 7}}),
        shape({{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{{3, 3}, {3, 6}, {6, 6}, {6, 3}}}),
        shape({{0, 0}, {12, 0}, {0, 1.5}}),
        shape({{0, 0}, {3, 0}, {3, 3}, {0, 3}}),
        shape({{0, 0}, {4, 0}, {4, 4}, {0, 4}}),
        shape({{0, 0}, {5, 0}, {5, 2.5}, {0, 2.5}}),
        shape({{2, 0}, {4, 0}, {6, 3}, {4, 6}, {2, 6}, {0, 3}}),
        shape({{0, 0}, {8, 0}, {8, 2}, {2, 2}, {2, 7}, {0, 7}}),
    };
    const StripModel model(problem);
    StripState state(model, 30.0);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> at(0.0, 14.0);
    const auto randomPoses = [&] {
        std::vector<ItemPose> poses;
        for (std::int32_t i = 0; i < model.itemCount(); ++i)
            poses.push_back({static_cast<std::int32_t>(random() % 4), {at(random), at(random)}});
        return poses;
    };
    int overlapping = 0;
    for (int round = 0; round < 200; ++round) {
        state.setPoses(randomPoses());
        const std::vector<ItemPose> moved = randomPoses();
        state.move(round % model.itemCount(), moved[round % model.itemCount()]);
        for (std::int32_t i = 0; i < model.itemCount(); ++i)
            for (std::int32_t j = 0; j < model.itemCount(); ++j) {
                if (i == j) continue;
                const double expected = plainScore(model, state, std::min(i, j), std::max(i, j));
                overlapping += expected > 0 ? 1 : 0;
                ASSERT_NEAR(state.score(i, j), expected, 1e-12 * expected)
                    << "round " << round << ", items " << i << " and " << j;
            }
    }
    EXPECT_GT(overlapping, 400);  // the poses do make many overlapping pairs

    // A cost under a bound is the plain weighted sum when that is within the bound, and above
    // the bound (however early it stops) when the sum is: bounds below, near and above the sum.
    // Weights other than 1 come from a few rounds of weight updates.
    int cut = 0, whole = 0;
    for (int round = 0; round < 200; ++round) {
        state.setPoses(randomPoses());
        if (round == 0) state.resetWeights();
        if (round % 3 == 0) state.updateWeights();
        const std::int32_t i = round % model.itemCount();
        const ItemPose trial = randomPoses()[i];
        StripState moved = state;
        moved.move(i, trial);
        const double expected = moved.weightedRow(i);
        for (const double share : {0.0, 0.3, 0.9, 0.999999, 1.0, 1.5}) {
            const double bound = share * expected;
            const double got = state.cost(i, trial, bound);
            if (expected <= bound) {
                ++whole;
                ASSERT_NEAR(got, expected, 1e-12 * expected) << "round " << round;
            } else {
                ++cut;
                ASSERT_GT(got, bound) << "round " << round << ", bound " << share;
            }
        }
        EXPECT_NEAR(state.cost(i, trial, std::numeric_limits<double>::max()), expected,
                    1e-12 * expected);
    }
    EXPECT_GT(cut, 300);
    EXPECT_GT(whole, 100);
}

// Poses at random in a square [0, side] x [0, side], in the unturned frame.
struct RandomPoses {
    // Poses in [0, length] x [0, side], the length the side unless given.
    RandomPoses(std::uint64_t seed, double side, double length = 0.0)
        : random(seed), at(0.0, side), along(0.0, length > 0 ? length : side) {}
    ItemPose pose() {
        const double x = along(random);
        return ItemPose{0, {x, at(random)}};
    }
    std::vector<ItemPose> layout(std::int32_t n) {
        std::vector<ItemPose> poses;
        for (std::int32_t i = 0; i < n; ++i)
            poses.push_back(pose());
        return poses;
    }
    std::uint64_t below(std::uint64_t n) { return random() % n; }
    std::mt19937_64 random;
    std::uniform_real_distribution<double> at, along;
};

// The sums over all pairs against sums of the pair scores one by one, through moves, restores
// and weight updates; and weights raised by overlaps fall back to 1 once the items lie apart.
TEST(StripStateTest, SumsOverAllPairsAgreeWithThePairsAndWeightsDecayBackToOne) {
    StripProblem problem;
    problem.width = 40.0;
    for (int k = 0; k < 12; ++k)
        problem.items.push_back(
            shape({{0, 0}, {4.0 + k % 3, 0}, {4.0 + k % 3, 3}, {2, 5}, {0, 3}}));
    const StripModel model(problem);
    const std::int32_t n = model.itemCount();
    StripState state(model, 40.0);
    RandomPoses random(11, 30.0);
    const auto randomPose = [&] { return random.pose(); };
    state.setPoses(random.layout(n));
    StripState::Snapshot saved;
    int overlapping = 0;
    for (int round = 0; round < 300; ++round) {
        switch (round % 7) {
            case 0:
                state.save(saved);
                break;
            case 3:
                state.updateWeights();
                break;
            case 5:
                state.restore(saved);
                break;
            default:
                state.move(static_cast<std::int32_t>(random.below(static_cast<std::uint64_t>(n))),
                           randomPose());
        }
        double plain = 0.0, weighted = 0.0;
        std::int32_t pairs = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            bool any = false;
            for (std::int32_t j = 0; j < n; ++j) {
                if (j == i) continue;
                any = any || state.score(i, j) > 0;
                if (j > i) {
                    plain += state.score(i, j);
                    pairs += state.score(i, j) > 0 ? 1 : 0;
                }
            }
            weighted += 0.5 * state.weightedRow(i);
            ASSERT_EQ(state.colliding(i), any) << "round " << round << ", item " << i;
        }
        overlapping += pairs;
        ASSERT_EQ(state.collidingPairs(), pairs) << "round " << round;
        ASSERT_NEAR(state.totalScore(), plain, 1e-12 * plain) << "round " << round;
        ASSERT_NEAR(state.weightedTotal(), weighted, 1e-12 * weighted) << "round " << round;
    }
    EXPECT_GT(overlapping, 300);

    // Raise the weights of overlapping pairs, then let the items lie apart until every weight is
    // back to 1: the overlapping layout then costs its plain score sum again.
    for (int k = 0; k < 20; ++k)
        state.updateWeights();
    const std::vector<ItemPose> overlapped = state.poses();
    std::vector<ItemPose> apart;
    for (std::int32_t i = 0; i < n; ++i)
        apart.push_back({0, {3.0 + 7.0 * (i % 5), 1.0 + 8.0 * (i / 5)}});
    state.setPoses(apart);
    ASSERT_EQ(state.collidingPairs(), 0);
    for (int k = 0; k < 2000; ++k)
        state.updateWeights();
    state.setPoses(overlapped);
    for (std::int32_t i = 0; i < n; ++i) {
        double row = 0.0;
        for (std::int32_t j = 0; j < n; ++j)
            row += j == i ? 0.0 : state.score(i, j);
        EXPECT_NEAR(state.weightedRow(i), row, 1e-12 * row) << "item " << i;
    }
}

// Two snapshots saved and restored in turn among moves and new layouts (the copies then take only
// what changed since the state and a snapshot last agreed): after each restore the state holds
// the snapshot's layout, and its pair scores are those of that layout made anew.
// Saves, restores, moves and new layouts at random on `count` items over a strip `length` long,
// each restored state checked against the same poses scored afresh.
void expectSnapshotsAndCostsHold(int count, double length) {
    SCOPED_TRACE(count);
    StripProblem problem;
    problem.width = 30.0;
    for (int k = 0; k < count; ++k)
        problem.items.push_back(shape({{0, 0}, {3.0 + k % 4, 0}, {2, 4}, {0, 3}}));
    const StripModel model(problem);
    const std::int32_t n = model.itemCount();
    StripState state(model, length), fresh(model, length);
    RandomPoses random(5, 24.0, length - 6.0);
    const auto randomPose = [&] { return random.pose(); };
    state.setPoses(random.layout(n));
    StripState::Snapshot snapshots[2];
    std::vector<ItemPose> held[2];
    bool saved[2] = {false, false};
    int restores = 0, costs = 0;
    for (int round = 0; round < 600; ++round) {
        const int which = static_cast<int>(random.below(2));
        const int what = static_cast<int>(random.below(10));
        if (what == 0) {
            state.setPoses(random.layout(n));
        } else if (what <= 2) {
            state.save(snapshots[which]);
            held[which] = state.poses();
            saved[which] = true;
        } else if (what <= 4 && saved[which]) {
            state.restore(snapshots[which]);
            ++restores;
            ASSERT_EQ(state.poses().size(), held[which].size());
            for (std::int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(state.pose(i).t.x, held[which][i].t.x) << "round " << round;
                ASSERT_EQ(state.pose(i).t.y, held[which][i].t.y) << "round " << round;
            }
            fresh.setPoses(held[which]);
            for (std::int32_t i = 0; i < n; ++i) {
                bool any = false;
                for (std::int32_t j = 0; j < n; ++j) {
                    if (j == i) continue;
                    const double expected = fresh.score(i, j);
                    ASSERT_NEAR(state.score(i, j), expected, 1e-12 * expected)
                        << "round " << round << ", items " << i << " and " << j;
                    any = any || expected > 0;
                }
                ASSERT_EQ(state.colliding(i), any) << "round " << round << ", item " << i;
            }
        } else {
            // A few items moved, sometimes more than a quarter of them.
            const int moves = what == 9 ? 6 : 1;
            for (int k = 0; k < moves; ++k)
                state.move(static_cast<std::int32_t>(random.below(static_cast<std::uint64_t>(n))),
                           randomPose());
        }
        // However the state got here, a cost finds every item its pose meets: the row a move
        // there would make, every pair tested.
        const auto i = static_cast<std::int32_t>(random.below(static_cast<std::uint64_t>(n)));
        const ItemPose trial = randomPose();
        fresh.setPoses(state.poses());
        fresh.move(i, trial);
        const double expected = fresh.weightedRow(i);
        ASSERT_NEAR(state.cost(i, trial, std::numeric_limits<double>::max()), expected,
                    1e-12 * expected)
            << "round " << round << ", item " << i;
        costs += expected > 0 ? 1 : 0;
    }
    EXPECT_GT(restores, 80);
    EXPECT_GT(costs, 200);  // most trial poses meet some item
}

// 16 items, and 300 (where moves and snapshots pass over the entries that stay as they are) on a
// strip long enough that a box meets only some of them.
TEST(StripStateTest, RestoredSnapshotsHoldTheirLayoutsWhateverMovedBetween) {
    expectSnapshotsAndCostsHold(16, 30.0);
    expectSnapshotsAndCostsHold(300, 400.0);
}

// A team's processes stay in step by sending, at the end of a pass, only the items one of them
// moved: a state that started alike and takes those items' rows must be the mover's state to the
// last bit, whatever the moves were (items moved twice, moved back, moved after a restore).
TEST(StripStateTest, TakingTheRowsOfTheMovedItemsGivesTheMoversStateBitForBit) {
    StripProblem problem;
    problem.width = 20.0;
    for (int k = 0; k < 12; ++k)
        problem.items.push_back(k % 3 == 0 ? shape({{0, 0}, {5, 0}, {5, 2}, {2, 2}, {2, 4}, {0, 4}})
                                : k % 3 == 1 ? shape({{0, 0}, {4, 0}, {2, 3}})
                                             : shape({{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
    const StripModel model(problem);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> at(0.0, 12.0);
    const auto pose = [&] {
        return ItemPose{static_cast<std::int32_t>(random() % 4), {at(random), at(random)}};
    };
    for (int round = 0; round < 50; ++round) {
        std::vector<ItemPose> poses;
        for (std::int32_t i = 0; i < model.itemCount(); ++i)
            poses.push_back(pose());
        StripState mover(model, 20.0), taker(model, 20.0);
        mover.setPoses(poses);
        taker.setPoses(poses);
        StripState::Snapshot start;
        mover.save(start);
        mover.clearMoved();
        const std::int32_t moves = 1 + round % 7;
        for (std::int32_t k = 0; k < moves; ++k) {
            const std::int32_t i = static_cast<std::int32_t>(random() % 5);  // repeats likely
            const ItemPose before = mover.pose(i);
            mover.move(i, pose());
            if (k % 3 == 2) mover.move(i, before);
        }
        if (round % 4 == 3) {
            mover.restore(start);  // a pass given up: the list still holds what it moved
            mover.move(7, pose());
        }
        for (const std::int32_t i : mover.moved())
            taker.setRow(i, mover.pose(i), mover.wallScoreOf(i), mover.row(i));
        for (std::int32_t i = 0; i < model.itemCount(); ++i) {
            ASSERT_EQ(taker.pose(i).frame, mover.pose(i).frame);
            ASSERT_EQ(taker.pose(i).t.x, mover.pose(i).t.x);
            ASSERT_EQ(taker.pose(i).t.y, mover.pose(i).t.y);
            ASSERT_EQ(taker.box(i).x0, mover.box(i).x0);
            ASSERT_EQ(taker.box(i).y1, mover.box(i).y1);
            for (std::int32_t j = 0; j < model.itemCount(); ++j)
                ASSERT_EQ(taker.score(i, j), mover.score(i, j)) << "round " << round;
        }
        ASSERT_EQ(taker.totalScore(), mover.totalScore());
        ASSERT_EQ(taker.weightedTotal(), mover.weightedTotal());
        mover.clearMoved();
        EXPECT_TRUE(mover.moved().empty());
    }
}

}  // namespace
}  // namespace sheetnest
