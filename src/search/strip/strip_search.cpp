// The strip compaction search: from a feasible layout, shorten the strip, let the items overlap,
// and remove the overlap by moving items one at a time to the place and orientation of least
// weighted overlap (guided local search: the weights of pairs that keep colliding rise), the best
// of a few such passes going on each iteration. An exploration phase shortens by larger steps
// and, when the overlap cannot be removed, disturbs the layout by swapping two large items; a
// compression phase near the end of the budget shortens the best layout by small steps.
#include "search/strip/strip_search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "search/strip/strip_check.hpp"
#include "search/strip/strip_start.hpp"
#include "search/strip/strip_state.hpp"

namespace sheetnest {

namespace {

constexpr int kContainerSamples = 50;  // per move, uniform over the strip
constexpr int kFocusSamples = 25;      // per move, about the item's own position
constexpr int kRefined = 3;            // best distinct samples refined by coordinate descent
constexpr double kDistinct =
    0.05;  // samples nearer than this share of the smaller box side are one
constexpr double kFocusReach = 0.5;  // of the item's box sides
// Coordinate descent steps, as shares of the smaller box side: a coarse pass on each kept
// sample, a fine one on the best.
constexpr double kCoarseStart = 0.25, kCoarseEnd = 0.02;
constexpr double kFineStart = 0.01, kFineEnd = 0.001;
constexpr double kStepGrow = 1.1, kStepShrink = 0.5;
constexpr double kPoolSpread = 0.25;  // choice from the overlapping layouts, best ones likelier
constexpr std::size_t kPoolSize = 32;
constexpr int kExploreStrikes = 3;
constexpr int kExploreIterations = 200;  // iterations without clear improvement per strike
constexpr double kCompressHigh = 0.0005, kCompressLow = 0.00001;  // shrink step, falling with time
constexpr int kCompressStrikes = 5;
constexpr int kCompressIterations = 100;
// Passes of one separation iteration, the best kept: choosing among a few move orders each time
// breaks up locked layouts (rows of whole-size items) far more often than more iterations do.
constexpr int kPasses = 3;
constexpr double kClearGain = 0.98;  // an overlap below this share of the least so far is progress
// With bins: the last used bin is emptied into the others once the items' area is at most this
// share of the others' area (and whenever its used length gets too short for any item); after a
// failed attempt the next waits for kEmptyWait times as many more successes as the one before.
constexpr double kEmptyFill = 0.9;
constexpr int kEmptyWait = 2;
constexpr int kRelocateTries = 20;
// An early attempt to empty the last bin gives up after kEmptyEffort moves per item, and the
// next waits as many moves times the successes it waits for.
constexpr double kEmptyEffort = 50.0;
// With bins: every kCompactEvery-th step from the best layout compacts a full bin instead, its
// end taken kCompactStep of its length left of its used length, with kCompactEffort moves per
// item to resolve the overlap.
constexpr int kCompactEvery = 3;
constexpr double kCompactStep = 0.005;
constexpr double kCompactEffort = 30.0;
// With walls: after every kSwapEvery-th failed separation, the items that end the last sheet
// (within kSwapTie of its used length) trade places with items of the sheets before (one time in
// kSwapAlone an item goes there alone); kSwapTries draws find a trade that shortens the last
// sheet, and kSwapEffort moves per item resolve the overlap.
constexpr int kSwapEvery = 2;
constexpr int kSwapAlone = 4;
constexpr int kSwapTries = 20;
constexpr double kSwapTie = 0.01;  // of the last sheet's used length
constexpr double kSwapEffort = 30.0;
constexpr const char* kOutOfStep = "strip search: the processes of a team are out of step";

// A stream whose numbers are the same on every platform for a seed.
class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    std::int32_t below(std::int32_t n) {
        return static_cast<std::int32_t>(engine_() % static_cast<std::uint64_t>(n));
    }

  private:
    std::mt19937_64 engine_;
};

enum class Outcome { Feasible, Failed, Interrupted };

class Search {
  public:
    Search(const StripProblem& problem, const StripOptions& options, const StripHooks& hooks)
        : problem_(problem),
          options_(options),
          hooks_(hooks),
          checker_(problem),
          model_(problem),
          state_(model_, 0.0),
          random_(options.seed),
          teamRandom_(options.seed ^
                      (0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(options.teamRank + 1))),
          groupRandom_(options.seed ^
                       (0xc2b2ae3d27d4eb4fULL *
                        static_cast<std::uint64_t>(stripTeamGroupOf(options).group + 1))),
          sample_(options.teamSize > 1 ? &teamRandom_ : &random_),
          team_(options.teamSize > 1),
          start_(std::chrono::steady_clock::now()) {
        if (!(options.seconds > 0) && options.moves <= 0)
            throw std::invalid_argument("strip search: neither a time nor a move budget");
        if (!(options.exploreRatio > 0 && options.exploreRatio < 1))
            throw std::invalid_argument("strip search: the shrink step must lie in (0, 1)");
        if (options.exchangeMoves <= 0)
            throw std::invalid_argument("strip search: the exchange interval must be positive");
        if (team_ && (!hooks.gather ||
                      ((options.teamPasses || options.teamGroups > 0) && !hooks.broadcast) ||
                      options.teamRank < 0 || options.teamRank >= options.teamSize))
            throw std::invalid_argument("strip search: a team needs its rank and its hooks");
        slots_.resize(static_cast<std::size_t>(options.teamSize));
        chunk_.reserve(static_cast<std::size_t>(std::max(options.teamSize, 1)));
        lastChunk_.reserve(chunk_.capacity());
        const std::int32_t n = model_.itemCount();
        for (std::int32_t i = 0; i < n; ++i)
            bySize_.push_back(i);
        std::stable_sort(bySize_.begin(), bySize_.end(), [&](std::int32_t a, std::int32_t b) {
            return model_.shape(a).area > model_.shape(b).area;
        });
        list_.reserve(static_cast<std::size_t>(n));
        // Turns in place are made only when items may take more than two orientations: with half
        // turns alone (the garment jobs) they did not help.
        for (std::int32_t i = 0; i < n; ++i) {
            if (model_.shape(i).frames.size() > 2) quarterTurns_ = true;
        }
    }

    StripLayout run(StripCounters* counters);

  private:
    double clock() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // A team's time is process 0's clock as of the last round, the same on every process.
    double elapsed() const { return team_ ? clock_ : clock(); }
    bool budgetSpent() const {
        return (options_.moves > 0 && moves_ >= options_.moves) ||
               (options_.seconds > 0 && elapsed() >= options_.seconds);
    }
    bool compressing() const { return progress() >= 1.0 - options_.compressionShare; }
    double progress() const {
        double p = 0.0;
        if (options_.moves > 0) p = std::max(p, static_cast<double>(moves_) / options_.moves);
        if (options_.seconds > 0) p = std::max(p, elapsed() / options_.seconds);
        return p;
    }
    StripLayout layoutOf(const std::vector<ItemPose>& poses, double length) const;
    bool posesOf(const StripLayout& layout, std::vector<ItemPose>& poses) const;
    void accept();
    void afterMove();
    void exchange();
    void skipToExchange();
    void moveItem(std::int32_t i);
    struct Sample;
    Sample bestMove(std::int32_t i);
    void gatherTeam(StripTeamSlot& mine);
    void teamRound();
    bool teamPasses();
    void refine(std::int32_t i, ItemPose& pose, double& cost, double start, double end);
    double againstWall(std::int32_t i, const ItemPose& pose, double s) const;
    ItemPose offWall(std::int32_t i, ItemPose pose, const Box2& range) const;
    std::int32_t sheetsAt(double length) const;
    double wallTarget(double target) const;
    void offer(std::int32_t i, const ItemPose& pose, double cost);
    double bound() const;
    // A standard normal number (Box-Muller), the same on every platform for a seed.
    double normal() {
        const double u = 1.0 - random_.uniform();
        return std::sqrt(-2.0 * std::log(u)) *
               std::cos(2.0 * 3.141592653589793 * random_.uniform());
    }
    bool movePasses();
    bool groupPasses();
    void fillChunk(std::size_t& next, std::size_t size);
    StripTeamSlot slotOf(std::int32_t item, const Sample& found) const;
    void applyRound(const std::vector<std::int32_t>& chunk, const StripTeamSlot* round,
                    std::int32_t members, bool stale);
    std::int64_t groupRounds(std::int32_t members, std::int32_t me);
    void takeTeamLayout(std::int32_t from, std::int32_t count, bool holds);
    Outcome separate(int strikes, int iterations);
    void shrinkFrom(const std::vector<ItemPose>& poses, double fromLength, double target);
    void disrupt();
    void turnLargeItem(std::int32_t large);
    ItemPose keptInStrip(std::int32_t i, ItemPose pose) const;
    bool keptInBin(std::int32_t i, ItemPose& pose) const;
    void startFromHint();
    double shrinkTarget(double ratio, bool mayEmpty, bool& emptying, bool& early) const;
    void shrinkBins(const std::vector<ItemPose>& poses, double fromLength, double target,
                    bool emptying);
    void relocate(std::int32_t i, ItemPose& pose);
    bool compactBin();
    bool swapAcrossWall();
    // The orientation of item i whose bounds are shortest along the strip among those `fits`
    // takes (the first of equals), or -1 when it takes none.
    template <class Fits>
    std::int32_t shortestFrame(std::int32_t i, Fits fits) const {
        const auto& frames = model_.shape(i).frames;
        std::int32_t shortest = -1;
        for (std::int32_t f = 0; f < static_cast<std::int32_t>(frames.size()); ++f) {
            const Box2& r = frames[f].bounds;
            if (!fits(f)) continue;
            if (shortest < 0 ||
                r.x1 - r.x0 < frames[shortest].bounds.x1 - frames[shortest].bounds.x0)
                shortest = f;
        }
        return shortest;
    }

    const StripProblem& problem_;
    const StripOptions& options_;
    const StripHooks& hooks_;
    StripChecker checker_;  // the exact test of layouts the search takes
    StripModel model_;
    StripState state_;
    StripState::Snapshot passStart_, passBest_;  // scratch of one separation iteration
    Random random_;
    Random teamRandom_;   // a team process's own stream for the samples of its moves
    Random groupRandom_;  // with groups: the stream of the group's move orders
    Random* sample_;      // the stream of the samples: random_ unless in a team
    bool team_;
    double clock_ = 0.0;                     // a team's clock, see elapsed()
    std::vector<std::int32_t> chunk_;        // the items of a team's round
    std::vector<std::int32_t> lastChunk_;    // and of the round before, see groupRounds()
    std::vector<StripTeamSlot> slots_;       // what each process of the team found in the round
    std::vector<StripTeamSlot> groupSlots_;  // and of the group, when it meets alone
    std::vector<double> shared_;  // the best pass's moved items on their way, see takeTeamLayout()
    std::chrono::steady_clock::time_point start_;
    std::vector<std::int32_t> bySize_;
    std::vector<std::int32_t> list_;
    std::vector<ItemPose> best_;
    double bestLength_ = 0.0;
    struct Sample {
        ItemPose pose;
        double cost;
    };
    struct Pooled {
        std::vector<ItemPose> poses;
        double score;
    };
    std::vector<Sample> kept_;    // scratch of one move
    std::vector<ItemPose> keep_;  // scratch of the separation: its least-overlap poses
    std::vector<Pooled> pool_;    // overlapping layouts at the current length
    std::int64_t moves_ = 0;
    std::int64_t separations_ = 0, successes_ = 0;
    bool stop_ = false;
    bool adopted_ = false;       // the exchange brought a better layout: start again from it
    bool quarterTurns_ = false;  // some item may take more than two orientations
    // With bins: successes since the last failed attempt to empty the last bin, and how many the
    // next attempt waits for.
    std::int64_t sinceEmptying_ = 0, emptyingWait_ = 0;
    std::int64_t nextEmptying_ = 0;  // no early attempt before this move count
    std::int64_t giveUpAt_ = std::numeric_limits<std::int64_t>::max();  // of a separation
    std::int64_t freshSteps_ = 0;   // with bins: steps from the best layout, for compactBin()
    std::int64_t failedSteps_ = 0;  // with walls: failed separations, for swapAcrossWall()
    std::vector<std::int32_t> lastSheet_, sheetsBefore_, ending_;  // scratch of swapAcrossWall()
    std::int64_t improvedAt_ = 0;  // the move count of the last improvement of the best layout
};

StripLayout Search::layoutOf(const std::vector<ItemPose>& poses, double length) const {
    StripLayout layout;
    layout.length = length;
    for (std::int32_t i = 0; i < model_.itemCount(); ++i) {
        const ItemPose& p = poses[i];
        layout.items.push_back({model_.frame(i, p.frame).angleDeg, p.t.x, p.t.y});
    }
    return layout;
}

bool Search::posesOf(const StripLayout& layout, std::vector<ItemPose>& poses) const {
    if (layout.items.size() != static_cast<std::size_t>(model_.itemCount())) return false;
    poses.resize(layout.items.size());
    for (std::int32_t i = 0; i < model_.itemCount(); ++i) {
        const auto& frames = model_.shape(i).frames;
        std::int32_t f = 0;
        while (f < static_cast<std::int32_t>(frames.size()) &&
               frames[f].angleDeg != layout.items[i].angleDeg)
            ++f;
        if (f == static_cast<std::int32_t>(frames.size())) return false;
        poses[i] = {f, {layout.items[i].dx, layout.items[i].dy}};
    }
    return true;
}

// The state has no overlap: it becomes the best layout once the exact test agrees.
void Search::accept() {
    const double length = state_.usedLength();
    if (length >= bestLength_) return;
    const StripLayout layout = layoutOf(state_.poses(), length);
    if (!checker_.feasible(layout)) return;
    best_ = state_.poses();
    bestLength_ = length;
    improvedAt_ = moves_;
    if (hooks_.improved) hooks_.improved(elapsed(), length);
}

void Search::exchange() {
    const StripExchange got = hooks_.exchange(layoutOf(best_, bestLength_), budgetSpent());
    if (got.stop) stop_ = true;
    // The compression goes on from the best of all; the exploration too when it follows it,
    // else it keeps its own course, so that the chains look at different layouts. With bins, a
    // layout on fewer bins is taken at once: the others would take long to get there.
    const bool fewerBins =
        (model_.binned && model_.binOfX(got.best.length) < model_.binOfX(bestLength_)) ||
        (!model_.walls.empty() && sheetsAt(got.best.length) < sheetsAt(bestLength_));
    const bool behind =
        options_.adoptGap >= 0 && bestLength_ > got.best.length * (1.0 + options_.adoptGap);
    const bool stuck = options_.adoptStall > 0 && moves_ - improvedAt_ >= options_.adoptStall;
    if (got.best.length < bestLength_ &&
        (compressing() || fewerBins || options_.followWhileExploring || behind || stuck)) {
        std::vector<ItemPose> poses;
        if (posesOf(got.best, poses) && checker_.feasible(got.best)) {
            best_ = poses;
            bestLength_ = got.best.length;
            adopted_ = true;
            improvedAt_ = moves_;
            if (hooks_.improved) hooks_.improved(elapsed(), bestLength_);
        }
    }
}

void Search::afterMove() {
    ++moves_;
    if (hooks_.exchange) {
        if (moves_ % options_.exchangeMoves == 0) exchange();
    } else if (budgetSpent()) {
        stop_ = true;
    }
}

// With nothing left to do, a process still meets the others at their exchanges.
void Search::skipToExchange() {
    if (!hooks_.exchange) {
        stop_ = true;
        return;
    }
    moves_ += options_.exchangeMoves - 1 - moves_ % options_.exchangeMoves;
    afterMove();
}

// Coordinate descent from `pose`: a step along one axis direction that lowers the cost is kept
// and lengthened, one that does not is shortened and another direction taken, until both steps
// are below `end`.
void Search::refine(std::int32_t i, ItemPose& pose, double& cost, double start, double end) {
    const ShapeFrame& f = model_.frame(i, pose.frame);
    const Box2 range = state_.allowedRange(
        i, pose.frame, model_.binned ? model_.binAt(model_.frame(i, pose.frame), pose.t) : 0);
    const double side = std::min(f.box.x1 - f.box.x0, f.box.y1 - f.box.y0);
    double step[2] = {start * side, start * side};
    const double limit = end * side;
    int dir = sample_->below(4);
    while (cost > 0 && (step[0] >= limit || step[1] >= limit)) {
        const int axis = dir / 2;
        const double s = (dir % 2 == 0 ? 1.0 : -1.0) * step[axis];
        ItemPose trial = pose;
        if (axis == 0)
            trial.t.x = std::clamp(againstWall(i, trial, s), range.x0, range.x1);
        else
            trial.t.y = std::clamp(trial.t.y + s, range.y0, range.y1);
        const double c = state_.cost(i, trial, cost);
        if (c < cost) {
            pose = trial;
            cost = c;
            step[axis] *= kStepGrow;
        } else {
            step[axis] *= kStepShrink;
            dir = (dir + 1 + sample_->below(3)) % 4;
        }
    }
}

// The x of item i's pose moved by s; when that carries its extent across a wall by no more than
// the step, it stops against the wall instead, as it would against the strip's end.
double Search::againstWall(std::int32_t i, const ItemPose& pose, double s) const {
    const double x = pose.t.x + s;
    const std::vector<double>& walls = model_.walls;
    if (walls.empty()) return x;
    const Box2& b = model_.frame(i, pose.frame).bounds;
    const double x0 = x + b.x0, x1 = x + b.x1;
    const std::int32_t k = model_.wallsBefore(x0);
    if (k == static_cast<std::int32_t>(walls.size()) || !(walls[k] < x1)) return x;
    if (s > 0 && x1 - walls[k] <= s) return x - (x1 - walls[k]);
    if (s < 0 && walls[k] - x0 <= -s) return x + (walls[k] - x0);
    return x;
}

// A sampled pose of item i whose extent lies across a wall moved the shorter way off it, within
// `range`: a sample is worth its cost only where the item may stay.
ItemPose Search::offWall(std::int32_t i, ItemPose pose, const Box2& range) const {
    const std::vector<double>& walls = model_.walls;
    if (walls.empty()) return pose;
    const Box2& b = model_.frame(i, pose.frame).bounds;
    const double x0 = pose.t.x + b.x0, x1 = pose.t.x + b.x1;
    const std::int32_t k = model_.wallsBefore(x0);
    if (k == static_cast<std::int32_t>(walls.size()) || !(walls[k] < x1)) return pose;
    const double left = x1 - walls[k], right = walls[k] - x0;
    const double x = left <= right ? pose.t.x - left : pose.t.x + right;
    pose.t.x = std::clamp(x, range.x0, range.x1);
    return pose;
}

// The walls a strip `length` long passes (those left of its end): with walls, its sheets less one.
std::int32_t Search::sheetsAt(double length) const {
    const auto& walls = model_.walls;
    return static_cast<std::int32_t>(std::lower_bound(walls.begin(), walls.end(), length) -
                                     walls.begin());
}

// Keeps the few best distinct samples of one move.
void Search::offer(std::int32_t i, const ItemPose& pose, double cost) {
    const ShapeFrame& f = model_.frame(i, pose.frame);
    const double near = kDistinct * std::min(f.box.x1 - f.box.x0, f.box.y1 - f.box.y0);
    for (std::size_t k = 0; k < kept_.size(); ++k) {
        const ItemPose& q = kept_[k].pose;
        if (q.frame == pose.frame && std::abs(q.t.x - pose.t.x) < near &&
            std::abs(q.t.y - pose.t.y) < near) {
            if (cost < kept_[k].cost) kept_[k] = {pose, cost};
            std::sort(kept_.begin(), kept_.end(),
                      [](const Sample& x, const Sample& y) { return x.cost < y.cost; });
            return;
        }
    }
    if (kept_.size() < static_cast<std::size_t>(kRefined)) {
        kept_.push_back({pose, cost});
    } else if (cost < kept_.back().cost) {
        kept_.back() = {pose, cost};
    } else {
        return;
    }
    std::sort(kept_.begin(), kept_.end(),
              [](const Sample& x, const Sample& y) { return x.cost < y.cost; });
}

double Search::bound() const {
    return kept_.size() < static_cast<std::size_t>(kRefined) ? std::numeric_limits<double>::max()
                                                             : kept_.back().cost;
}

Search::Sample Search::bestMove(std::int32_t i) {
    const ItemPose now = state_.pose(i);
    const std::int32_t nowBin = state_.binOf(i);
    kept_.clear();
    offer(i, now, state_.weightedRow(i));
    const auto frames = static_cast<std::int32_t>(model_.shape(i).frames.size());
    for (int k = 0; k < kFocusSamples && kept_.front().cost > 0; ++k) {
        const std::int32_t f =
            frames > 1 && sample_->uniform() < 0.25 ? sample_->below(frames) : now.frame;
        const Box2 r = state_.allowedRange(i, f, nowBin);
        if (r.x1 < r.x0 || r.y1 < r.y0) continue;
        const ShapeFrame& fr = model_.frame(i, f);
        const double rx = kFocusReach * (fr.box.x1 - fr.box.x0);
        const double ry = kFocusReach * (fr.box.y1 - fr.box.y0);
        const ItemPose trial =
            offWall(i,
                    {f,
                     {std::clamp(now.t.x + sample_->uniform(-rx, rx), r.x0, r.x1),
                      std::clamp(now.t.y + sample_->uniform(-ry, ry), r.y0, r.y1)}},
                    r);
        offer(i, trial, state_.cost(i, trial, bound()));
    }
    for (int k = 0; k < kContainerSamples && kept_.front().cost > 0; ++k) {
        // With bins: a bin by the area it holds, then a place in it.
        const std::int32_t bin = model_.binned ? state_.binByArea(sample_->uniform()) : 0;
        const std::int32_t f = sample_->below(frames);
        const Box2 r = state_.allowedRange(i, f, bin);
        if (r.x1 < r.x0 || r.y1 < r.y0) continue;
        const ItemPose trial =
            offWall(i, {f, {sample_->uniform(r.x0, r.x1), sample_->uniform(r.y0, r.y1)}}, r);
        offer(i, trial, state_.cost(i, trial, bound()));
    }
    Sample best = kept_.front();
    if (best.cost > 0) {
        for (Sample s : kept_) {
            refine(i, s.pose, s.cost, kCoarseStart, kCoarseEnd);
            if (s.cost < best.cost) best = s;
        }
        refine(i, best.pose, best.cost, kFineStart, kFineEnd);
    }
    return best;
}

void Search::moveItem(std::int32_t i) {
    state_.move(i, bestMove(i).pose);
    afterMove();
}

// Every process's slot of this round into slots_, with process 0's clock, which becomes the
// team's; throws when a process is at another round.
void Search::gatherTeam(StripTeamSlot& mine) {
    mine.clock = options_.teamRank == 0 ? clock() : 0.0;
    mine.round = static_cast<double>(moves_);
    hooks_.gather(mine, slots_.data());
    clock_ = slots_[0].clock;
    for (const StripTeamSlot& got : slots_)
        if (got.round != mine.round) throw std::logic_error(kOutOfStep);
}

// One round of a team: process r finds the best move of item chunk_[r % c] of the c items, all
// processes learn every result, the best of each item's (the least overlap, then the first
// process) is applied in the order of the items, and a move is taken back when the moves before
// it in the round leave its item with more weighted overlap than before. One round counts as
// one move of each process.
void Search::teamRound() {
    const auto c = static_cast<std::int32_t>(chunk_.size());
    const std::int32_t mine = chunk_[options_.teamRank % c];
    StripTeamSlot slot = slotOf(mine, bestMove(mine));
    gatherTeam(slot);
    applyRound(chunk_, slots_.data(), static_cast<std::int32_t>(slots_.size()), false);
    afterMove();
}

// The items of a team's next round into chunk_: up to `size` of list_ from `next` on, those still
// colliding when taken; none once the list is through.
void Search::fillChunk(std::size_t& next, std::size_t size) {
    chunk_.clear();
    while (next < list_.size() && chunk_.size() < size) {
        const std::int32_t i = list_[next++];
        if (state_.colliding(i)) chunk_.push_back(i);
    }
}

// The slot of a process that found `found` for item `item`.
StripTeamSlot Search::slotOf(std::int32_t item, const Sample& found) const {
    StripTeamSlot slot;
    slot.item = item;
    slot.frame = found.pose.frame;
    slot.x = found.pose.t.x;
    slot.y = found.pose.t.y;
    slot.cost = found.cost;
    return slot;
}

// The moves of a round's items `chunk` found by `members` processes, the r-th of them in
// round[r] (it took item chunk[r % c]): the best of each item's (the least overlap, then the
// first process) applied in the order of the items, each taken back when the moves before it
// (or, when the moves were found on an older layout, `stale`, anything since) leave its item
// with more weighted overlap than before.
void Search::applyRound(const std::vector<std::int32_t>& chunk, const StripTeamSlot* round,
                        std::int32_t members, bool stale) {
    const auto c = static_cast<std::int32_t>(chunk.size());
    for (std::int32_t k = 0; k < c; ++k) {
        const std::int32_t i = chunk[k];
        std::int32_t best = -1;
        for (std::int32_t r = k; r < members; r += c) {
            const StripTeamSlot& got = round[r];
            if (got.item != i) throw std::logic_error(kOutOfStep);
            if (best < 0 || got.cost < round[best].cost) best = r;
        }
        const StripTeamSlot& got = round[best];
        const ItemPose before = state_.pose(i);
        const double beforeCost = state_.weightedRow(i);
        state_.move(i, {static_cast<std::int32_t>(got.frame), {got.x, got.y}});
        if ((stale || k > 0) && state_.weightedRow(i) > beforeCost) state_.move(i, before);
    }
}

// The state of team process `from` at the end of a pass, sent to every process of the team:
// the pose, wall score and row of pair scores of each of the `count` items it moved in the pass.
// The others (unless `holds`, they hold that state already) go back to the pass's start, which
// all of them held alike, and take those rows, so that every process has the same state bit for
// bit, at a fraction of the cost of scoring every pair again.
void Search::takeTeamLayout(std::int32_t from, std::int32_t count, bool holds) {
    const std::int32_t n = model_.itemCount();
    const std::size_t stride = 5 + static_cast<std::size_t>(n);
    shared_.resize(static_cast<std::size_t>(count) * stride);
    if (options_.teamRank == from) {
        const std::vector<std::int32_t>& moved = state_.moved();
        if (static_cast<std::int32_t>(moved.size()) != count) throw std::logic_error(kOutOfStep);
        double* at = shared_.data();
        for (const std::int32_t i : moved) {
            const ItemPose& p = state_.pose(i);
            at[0] = i;
            at[1] = p.frame;
            at[2] = p.t.x;
            at[3] = p.t.y;
            at[4] = state_.wallScoreOf(i);
            std::copy(state_.row(i), state_.row(i) + n, at + 5);
            at += stride;
        }
    }
    hooks_.broadcast(shared_.data(), static_cast<int>(shared_.size()), from);
    if (holds) return;
    state_.restore(passStart_);
    for (std::int32_t k = 0; k < count; ++k) {
        const double* at = shared_.data() + static_cast<std::size_t>(k) * stride;
        state_.setRow(static_cast<std::int32_t>(at[0]),
                      {static_cast<std::int32_t>(at[1]), {at[2], at[3]}}, at[4], at + 5);
    }
}

// One iteration of the separation by a team that splits its passes: each process makes its share
// of the passes from the same layout, in move orders and with samples of its own, and keeps its
// least overlapping layout; the team goes on from the least of all (the first process's on
// ties), which every process then sets up alike. False when the budget or an adopted layout
// ends the iteration.
bool Search::teamPasses() {
    const auto size = static_cast<std::int32_t>(slots_.size());
    const std::int32_t own = (kPasses + size - 1) / size;
    double least = std::numeric_limits<double>::max();
    std::int64_t made = 0;
    state_.save(passStart_);
    state_.clearMoved();
    for (std::int32_t pass = 0; pass < own; ++pass) {
        if (pass > 0) state_.restore(passStart_);
        for (std::size_t k = list_.size(); k > 1; --k)
            std::swap(list_[k - 1], list_[sample_->below(static_cast<std::int32_t>(k))]);
        for (const std::int32_t i : list_) {
            if (!state_.colliding(i)) continue;
            state_.move(i, bestMove(i).pose);
            ++made;
        }
        const double weighted = state_.weightedTotal();
        if (weighted < least) {
            least = weighted;
            if (pass + 1 < own && weighted > 0) state_.save(passBest_);
        } else if (pass + 1 == own) {
            state_.restore(passBest_);
        }
        if (weighted == 0) break;
    }
    StripTeamSlot slot;
    slot.item = static_cast<double>(made);
    slot.cost = least;
    slot.frame = static_cast<double>(state_.moved().size());  // at a pass's end: items moved
    gatherTeam(slot);
    std::int32_t best = 0;
    double most = 0.0;
    for (std::int32_t r = 0; r < size; ++r) {
        if (slots_[r].cost < slots_[best].cost) best = r;
        most = std::max(most, slots_[r].item);
    }
    takeTeamLayout(best, static_cast<std::int32_t>(slots_[best].frame), best == options_.teamRank);
    const std::int64_t before = moves_;
    moves_ += static_cast<std::int64_t>(most);
    if (hooks_.exchange) {
        if (before / options_.exchangeMoves != moves_ / options_.exchangeMoves) exchange();
    } else if (budgetSpent()) {
        stop_ = true;
    }
    return !(stop_ || adopted_);
}

// One iteration of the separation by a team in groups: each group makes one pass from the same
// layout, in a move order of its own, its processes finding the moves of different items side by
// side in rounds (as teamRound does for the whole team); the team goes on from the least
// overlapping layout of all groups (the first group's on ties). Every process takes part in every
// round until the last group is through, and a round counts as one move of each process. False
// when the budget or an adopted layout ends the iteration.
bool Search::groupPasses() {
    const StripTeamGroup g = stripTeamGroupOf(options_);
    const std::int32_t first = g.first, members = g.members;
    const std::int32_t me = options_.teamRank - first;
    // With hooks of its own a group meets alone in its rounds, and the moves are counted (and
    // the exchanges made) once the team is through; else the whole team meets at every round.
    const bool alone = hooks_.groupPost && hooks_.groupTake;
    state_.save(passStart_);
    state_.clearMoved();
    for (std::size_t k = list_.size(); k > 1; --k)
        std::swap(list_[k - 1], list_[groupRandom_.below(static_cast<std::int32_t>(k))]);
    std::int64_t rounds = 0;
    if (alone) {
        rounds = groupRounds(members, me);
    } else {
        std::size_t next = 0;
        for (;;) {
            // Once through its list, a group takes part in the rounds with no item.
            fillChunk(next, static_cast<std::size_t>(members));
            StripTeamSlot slot;
            slot.item = -1;
            if (!chunk_.empty()) {
                const std::int32_t mine = chunk_[me % static_cast<std::int32_t>(chunk_.size())];
                slot = slotOf(mine, bestMove(mine));
            }
            gatherTeam(slot);
            bool all = true;
            for (const StripTeamSlot& got : slots_)
                all = all && got.item < 0;
            if (all) break;
            applyRound(chunk_, slots_.data() + first, members, false);
            afterMove();
            if (stop_ || adopted_) return false;
        }
    }
    StripTeamSlot slot;
    slot.cost = state_.weightedTotal();
    slot.x = static_cast<double>(rounds);  // no pose at the pass's end: the group's rounds
    slot.frame = static_cast<double>(state_.moved().size());  // and the items it moved
    gatherTeam(slot);
    // Every process of a group holds its layout: the first of each stands for it.
    std::int32_t best = 0;
    double most = 0.0;
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(slots_.size()); ++r) {
        if (slots_[r].cost < slots_[best].cost) best = r;
        most = std::max(most, slots_[r].x);
    }
    takeTeamLayout(best, static_cast<std::int32_t>(slots_[best].frame),
                   best >= first && best < first + members);
    if (!alone) return true;
    // The pass counts as many moves as the group with the most rounds made.
    for (std::int64_t r = 0; r < static_cast<std::int64_t>(most); ++r)
        afterMove();
    return !(stop_ || adopted_);
}

// The rounds of one pass of a group that meets alone, process `me` of `members`: each process
// finds its move of a round on the layout before the round before it, posts it, and only then
// takes the round before and applies it, so that no process waits for a slower one unless it is
// a whole move behind. Every move of a round is checked against the layout it lands in, and
// taken back when it leaves its item worse off there. The rounds made.
std::int64_t Search::groupRounds(std::int32_t members, std::int32_t me) {
    groupSlots_.resize(static_cast<std::size_t>(members));
    std::size_t next = 0;
    std::int64_t rounds = 0;
    bool posted = false;  // a round posted and not yet taken, its items in lastChunk_
    for (;;) {
        fillChunk(next, static_cast<std::size_t>(members));
        if (!chunk_.empty()) {
            const std::int32_t mine = chunk_[me % static_cast<std::int32_t>(chunk_.size())];
            StripTeamSlot slot = slotOf(mine, bestMove(mine));
            slot.round = static_cast<double>(rounds);
            hooks_.groupPost(slot);
        }
        if (posted) {
            hooks_.groupTake(groupSlots_.data());
            for (const StripTeamSlot& got : groupSlots_)
                if (got.round != static_cast<double>(rounds - 1))
                    throw std::logic_error(kOutOfStep);
            applyRound(lastChunk_, groupSlots_.data(), members, true);
        }
        if (chunk_.empty()) return rounds;
        std::swap(lastChunk_, chunk_);
        posted = true;
        ++rounds;
    }
}

// One iteration of the separation: kPasses passes from the same layout, each moving the colliding
// items in an order of its own, and the layout of least weighted overlap goes on. False when the
// budget or an adopted layout cut the iteration short.
bool Search::movePasses() {
    if (team_ && options_.teamGroups > 0) return groupPasses();
    if (team_ && options_.teamPasses) return teamPasses();
    double least = std::numeric_limits<double>::max();
    for (int pass = 0; pass < kPasses; ++pass) {
        if (pass == 0)
            state_.save(passStart_);
        else
            state_.restore(passStart_);
        for (std::size_t k = list_.size(); k > 1; --k)
            std::swap(list_[k - 1], list_[random_.below(static_cast<std::int32_t>(k))]);
        if (team_) {
            // Rounds of up to one item per process, the items still colliding when taken.
            std::size_t next = 0;
            while (true) {
                fillChunk(next, slots_.size());
                if (chunk_.empty()) break;
                teamRound();
                if (stop_ || adopted_) return false;
            }
        } else {
            for (const std::int32_t i : list_) {
                if (state_.colliding(i)) moveItem(i);
                if (stop_ || adopted_) return false;
            }
        }
        const double weighted = state_.weightedTotal();
        if (weighted == 0) return true;  // no overlap left: nothing can beat it
        if (weighted < least) {
            least = weighted;
            if (pass + 1 < kPasses) state_.save(passBest_);
        } else if (pass + 1 == kPasses) {
            state_.restore(passBest_);
        }
    }
    return true;
}

Outcome Search::separate(int strikes, int iterations) {
    ++separations_;
    double least = state_.totalScore();
    keep_ = state_.poses();
    int strike = 0;
    while (strike < strikes) {
        const double strikeStart = state_.totalScore();
        int stale = 0;
        while (stale < iterations) {
            list_.clear();
            for (std::int32_t i = 0; i < state_.size(); ++i)
                if (state_.colliding(i)) list_.push_back(i);
            if (list_.empty()) {
                ++successes_;
                return Outcome::Feasible;
            }
            if (!movePasses()) return Outcome::Interrupted;
            if (moves_ >= giveUpAt_) return Outcome::Failed;
            const double total = state_.totalScore();
            if (total == 0) {
                ++successes_;
                return Outcome::Feasible;
            }
            if (total < least) {
                if (total < kClearGain * least) stale = 0;
                least = total;
                keep_ = state_.poses();
            } else {
                ++stale;
            }
            state_.updateWeights();
        }
        strike = strikeStart * kClearGain <= least ? strike + 1 : 0;
        state_.setPoses(keep_);
    }
    return Outcome::Failed;
}

// The poses of a layout `fromLength` long, moved into a strip `target` long: the items right of a
// random cut move left by the difference, and every item is kept inside the strip.
void Search::shrinkFrom(const std::vector<ItemPose>& poses, double fromLength, double target) {
    const double delta = fromLength - target;
    // With walls the cut falls on the last sheet: the sheets before it keep their lengths
    // whatever their items do, and moving them would only disturb their layouts.
    const std::int32_t passed = model_.walls.empty() ? 0 : sheetsAt(target);
    const double from = passed == 0 ? 0.0 : model_.walls[passed - 1];
    const double cut = random_.uniform(from, target);
    state_.setLength(target);
    std::vector<ItemPose> moved = poses;
    for (std::int32_t i = 0; i < model_.itemCount(); ++i) {
        const ShapeFrame& f = model_.frame(i, moved[i].frame);
        const double centre = moved[i].t.x + 0.5 * (f.box.x0 + f.box.x1);
        if (centre > cut) moved[i].t.x -= delta;
        Box2 r = state_.allowedRange(i, moved[i].frame);
        if (r.x1 < r.x0) {
            // Longer than the strip in this orientation: the orientation of the shortest bounds
            // (target is no shorter), its bounds' corner where the old one's was. An item left
            // sticking out could make a layout without overlap that is no shorter.
            const std::int32_t shortest = shortestFrame(i, [](std::int32_t) { return true; });
            const Box2& from = f.bounds;
            const Box2& to = model_.frame(i, shortest).bounds;
            moved[i] = {shortest, {moved[i].t.x + from.x0 - to.x0, moved[i].t.y + from.y0 - to.y0}};
            r = state_.allowedRange(i, shortest);
            moved[i].t.y = std::clamp(moved[i].t.y, r.y0, std::max(r.y0, r.y1));
        }
        moved[i].t.x = std::clamp(moved[i].t.x, r.x0, std::max(r.x0, r.x1));
    }
    state_.setPoses(moved);
}

// Two large items of different shapes trade places.
void Search::disrupt() {
    const auto large = std::max<std::int32_t>(2, static_cast<std::int32_t>(bySize_.size()) / 4);
    for (int tries = 0; tries < 20; ++tries) {
        const std::int32_t a = bySize_[random_.below(large)];
        const std::int32_t b = bySize_[random_.below(tries < 10 ? large : model_.itemCount())];
        if (model_.shapeOf[a] == model_.shapeOf[b]) continue;
        ItemPose pa = state_.pose(a), pb = state_.pose(b);
        const Box2 ba = state_.box(a), bb = state_.box(b);
        pa.t.x += bb.x0 - ba.x0, pa.t.y += bb.y0 - ba.y0;
        pb.t.x += ba.x0 - bb.x0, pb.t.y += ba.y0 - bb.y0;
        if (model_.binned) {
            // Between bins of other sizes an item may not fit where the other was.
            if (!keptInBin(a, pa) || !keptInBin(b, pb)) continue;
            state_.move(a, pa);
            state_.move(b, pb);
        } else {
            state_.move(a, keptInStrip(a, pa));
            state_.move(b, keptInStrip(b, pb));
        }
        if (quarterTurns_) turnLargeItem(large);
        return;
    }
}

// A large item turns in place, about the centre of its box, to another of its orientations. Rows
// of items that fill the strip's length exactly (items of whole sizes stacked across it, say)
// then break up, which swaps alone seldom do.
void Search::turnLargeItem(std::int32_t large) {
    const std::int32_t c = bySize_[random_.below(large)];
    const auto frames = static_cast<std::int32_t>(model_.shape(c).frames.size());
    if (frames < 2) return;
    ItemPose pose = state_.pose(c);
    const Box2 before = state_.box(c);
    pose.frame = (pose.frame + 1 + random_.below(frames - 1)) % frames;
    const Box2& b = model_.frame(c, pose.frame).box;
    pose.t.x = 0.5 * (before.x0 + before.x1) - 0.5 * (b.x0 + b.x1);
    pose.t.y = 0.5 * (before.y0 + before.y1) - 0.5 * (b.y0 + b.y1);
    if (!model_.binned)
        state_.move(c, keptInStrip(c, pose));
    else if (keptInBin(c, pose))
        state_.move(c, pose);
}

// The pose moved the least way that keeps item i inside the strip.
ItemPose Search::keptInStrip(std::int32_t i, ItemPose pose) const {
    const Box2 r = state_.allowedRange(i, pose.frame);
    pose.t.x = std::clamp(pose.t.x, r.x0, std::max(r.x0, r.x1));
    pose.t.y = std::clamp(pose.t.y, r.y0, std::max(r.y0, r.y1));
    return pose;
}

// The pose moved the least way that keeps item i inside the bin that holds its centre; false when
// it fits there in no way.
bool Search::keptInBin(std::int32_t i, ItemPose& pose) const {
    const Box2 r =
        state_.allowedRange(i, pose.frame, model_.binAt(model_.frame(i, pose.frame), pose.t));
    if (r.x1 < r.x0 || r.y1 < r.y0) return false;
    pose.t.x = std::clamp(pose.t.x, r.x0, r.x1);
    pose.t.y = std::clamp(pose.t.y, r.y0, r.y1);
    return true;
}

// Item i somewhere in the open bins, drawn by their area, in an orientation that fits there; the
// pose stays as it is when a few draws find none.
void Search::relocate(std::int32_t i, ItemPose& pose) {
    const auto frames = static_cast<std::int32_t>(model_.shape(i).frames.size());
    for (int tries = 0; tries < kRelocateTries; ++tries) {
        const std::int32_t bin = state_.binByArea(random_.uniform());
        const std::int32_t f = random_.below(frames);
        const Box2 r = state_.allowedRange(i, f, bin);
        if (r.x1 < r.x0 || r.y1 < r.y0) continue;
        pose = {f, {random_.uniform(r.x0, r.x1), random_.uniform(r.y0, r.y1)}};
        return;
    }
}

// With walls, a target that leaves too little past the last wall it passes for any item is that
// wall: the sheet after it is emptied.
double Search::wallTarget(double target) const {
    const std::int32_t k = sheetsAt(target);
    if (k == 0) return target;
    const double wall = model_.walls[k - 1];
    return target - wall < model_.shortestItem && wall >= model_.minLength ? wall : target;
}

// The length to shrink the best layout to, with bins: the used length of the last used bin less
// `ratio` of the length used in all, or the end of the bin before when that leaves too little for
// any item, or (`early`) when `mayEmpty` and the items' area fits the bins before at kEmptyFill;
// then `emptying`.
double Search::shrinkTarget(double ratio, bool mayEmpty, bool& emptying, bool& early) const {
    emptying = early = false;
    const auto& bins = model_.bins;
    const std::int32_t k = model_.binOfX(bestLength_);
    const double material = model_.binMaterial[k] + bestLength_ - bins[k].x0;
    double before = 0.0;
    for (std::int32_t j = 0; j < k; ++j)
        before += bins[j].length * bins[j].width;
    // In an endless bin after bounded ones (what the bins cannot take) every step takes at least
    // the shortest item's length: items leave it one by one, not by a share of the length.
    const bool endless = k > 0 && std::isinf(bins[k].length);
    const double target = bestLength_ - (endless ? std::max(ratio * material, model_.shortestItem)
                                                 : ratio * material);
    const bool tooShort = target - bins[k].x0 < model_.shortestItem;
    if (k > 0 && (tooShort || (mayEmpty && model_.totalArea <= kEmptyFill * before))) {
        emptying = true;
        early = !tooShort;
        return bins[k - 1].x0 + bins[k - 1].length;
    }
    return std::max(target, bins[k].x0 + (k == 0 ? model_.minLength : model_.shortestItem));
}

// shrinkFrom() with bins, the bins taken as one strip without the gaps: the items right of a
// random cut in it move left by the difference, those that pass the start of their bin to the end
// of the bin before, so that every bin is pressed, not the last alone. When `emptying` the last
// bin is gone and its items go to random places in the others, where the separation finds them
// places of their own.
void Search::shrinkBins(const std::vector<ItemPose>& poses, double fromLength, double target,
                        bool emptying) {
    const double delta = fromLength - target;
    state_.setLength(target);
    const auto& bins = model_.bins;
    const std::int32_t last = state_.openBins() - 1;
    const double cut = random_.uniform(0.0, model_.binMaterial[last] + target - bins[last].x0);
    std::vector<ItemPose> moved = poses;
    for (std::int32_t i = 0; i < model_.itemCount(); ++i) {
        std::int32_t bin = model_.binAt(model_.frame(i, moved[i].frame), moved[i].t);
        if (bin > last) {
            relocate(i, moved[i]);
            continue;
        }
        if (emptying) continue;
        const ShapeFrame& f = model_.frame(i, moved[i].frame);
        const double centre = moved[i].t.x + 0.5 * (f.box.x0 + f.box.x1);
        double at = centre - bins[bin].x0 + model_.binMaterial[bin];
        if (at > cut) {
            at -= delta;
            while (bin > 0 && at < model_.binMaterial[bin])
                --bin;
            moved[i].t.x += at - model_.binMaterial[bin] + bins[bin].x0 - centre;
        }
        Box2 r = state_.allowedRange(i, moved[i].frame, bin);
        if (r.x1 < r.x0) {
            // Too long for what is left of the bin in this orientation: the orientation of the
            // shortest bounds where it fits, or elsewhere.
            const std::int32_t shortest = shortestFrame(i, [&](std::int32_t k) {
                const Box2 rk = state_.allowedRange(i, k, bin);
                return rk.x0 <= rk.x1 && rk.y0 <= rk.y1;
            });
            if (shortest < 0) {
                relocate(i, moved[i]);
                continue;
            }
            const Box2& from = f.bounds;
            const Box2& to = model_.frame(i, shortest).bounds;
            moved[i] = {shortest, {moved[i].t.x + from.x0 - to.x0, moved[i].t.y + from.y0 - to.y0}};
            r = state_.allowedRange(i, shortest, bin);
        }
        moved[i].t.x = std::clamp(moved[i].t.x, r.x0, std::max(r.x0, r.x1));
        moved[i].t.y = std::clamp(moved[i].t.y, r.y0, std::max(r.y0, r.y1));
    }
    state_.setPoses(moved);
}

// A full bin of the best layout compacted: its end drawn in left of its used length, the items
// past it pushed inside (or elsewhere when they no longer fit), and the overlap resolved with a
// bounded effort; the layout is kept when that succeeds, so that the room freed in the full bins
// lets later steps take items from the last. False when no bin could be tightened (no move made).
bool Search::compactBin() {
    const std::int32_t last = model_.binOfX(bestLength_);
    if (last < 1) return false;
    const auto& bins = model_.bins;
    const std::int32_t b = random_.below(last);
    const std::int32_t n = model_.itemCount();
    double used = bins[b].x0;
    for (std::int32_t i = 0; i < n; ++i) {
        const ShapeFrame& f = model_.frame(i, best_[i].frame);
        if (model_.binAt(f, best_[i].t) == b) used = std::max(used, best_[i].t.x + f.bounds.x1);
    }
    const double end = used - kCompactStep * bins[b].length;
    if (!(end > bins[b].x0 + model_.shortestItem)) return false;
    state_.setLength(bestLength_);
    state_.limitBin(b, end);
    std::vector<ItemPose> moved = best_;
    for (std::int32_t i = 0; i < n; ++i) {
        if (model_.binAt(model_.frame(i, moved[i].frame), moved[i].t) != b) continue;
        const Box2 r = state_.allowedRange(i, moved[i].frame, b);
        if (r.x1 < r.x0)
            relocate(i, moved[i]);
        else
            moved[i].t.x = std::clamp(moved[i].t.x, r.x0, r.x1);
    }
    state_.setPoses(moved);
    state_.resetWeights();
    pool_.clear();
    adopted_ = false;
    giveUpAt_ = moves_ + static_cast<std::int64_t>(kCompactEffort * n);
    const Outcome outcome = separate(kExploreStrikes, kExploreIterations);
    state_.limitBin(-1, 0.0);
    if (outcome == Outcome::Feasible && !adopted_) {
        const double length = state_.usedLength();
        if (length <= bestLength_ && checker_.feasible(layoutOf(state_.poses(), length))) {
            best_ = state_.poses();
            if (length < bestLength_) {
                bestLength_ = length;
                improvedAt_ = moves_;
                if (hooks_.improved) hooks_.improved(elapsed(), length);
            }
        }
    }
    return true;
}

// With walls: the items that end the last sheet of the best layout (within kSwapTie of its used
// length) trade places with items of the sheets before: each goes where one of those was, its box
// centred on that one's, and that one goes where it began, in the orientation that ends soonest
// (or, one time in kSwapAlone, it goes to a sheet before alone), so that the last sheet gets
// shorter at once or is emptied; the overlap this leaves is resolved with a bounded effort, and
// the layout is kept when that succeeds. Large pieces on sheets of about their size get stuck
// otherwise: the small steps cannot take a piece off the last sheet when others end it as well,
// the trade does. False when no trade shortens the last sheet (no move made).
bool Search::swapAcrossWall() {
    const std::int32_t k = sheetsAt(bestLength_);
    if (k < 1) return false;
    const auto& walls = model_.walls;
    const double wall = walls[k - 1];
    const std::int32_t n = model_.itemCount();
    const auto rightOf = [&](const std::vector<ItemPose>& poses, std::int32_t i) {
        return poses[i].t.x + model_.frame(i, poses[i].frame).bounds.x1;
    };
    const double tie = bestLength_ - kSwapTie * (bestLength_ - wall);
    lastSheet_.clear();
    sheetsBefore_.clear();
    ending_.clear();
    for (std::int32_t i = 0; i < n; ++i) {
        const Box2& b = model_.frame(i, best_[i].frame).bounds;
        if (best_[i].t.x + b.x0 < wall)
            sheetsBefore_.push_back(i);
        else if (rightOf(best_, i) > tie)
            ending_.push_back(i);
        else
            lastSheet_.push_back(i);
    }
    if (ending_.empty() || sheetsBefore_.empty()) return false;
    const auto widthFits = [&](const Box2& b) { return b.y1 - b.y0 <= model_.width; };
    std::vector<ItemPose> poses;
    double length = bestLength_;
    for (int tries = 0; tries < kSwapTries && !(length < bestLength_); ++tries) {
        poses = best_;
        length = 0.0;
        for (const std::int32_t i : lastSheet_)
            length = std::max(length, rightOf(poses, i));
        bool made = true;
        for (const std::int32_t a : ending_) {
            const bool alone = random_.below(kSwapAlone) == 0;
            const std::int32_t b =
                sheetsBefore_[random_.below(static_cast<std::int32_t>(sheetsBefore_.size()))];
            const ItemPose pa = best_[a], pb = poses[b];
            if (!alone && (model_.shapeOf[a] == model_.shapeOf[b] ||
                           !(pb.t.x + model_.frame(b, pb.frame).bounds.x0 < wall))) {
                made = false;
                break;
            }
            const Box2 ba = model_.frame(a, pa.frame).bounds, bb = model_.frame(b, pb.frame).bounds;
            // a where b was, its bounds centred on b's and inside b's sheet, or anywhere on a
            // sheet before when alone.
            const std::int32_t sheet =
                alone ? random_.below(k) : model_.wallsBefore(pb.t.x + bb.x0);
            const double from = sheet == 0 ? 0.0 : walls[sheet - 1], to = walls[sheet];
            if (ba.x1 - ba.x0 > to - from) {
                made = false;
                break;
            }
            double cx = 0.0, cy = 0.0;
            if (alone) {
                cx = random_.uniform(from, to), cy = random_.uniform(0.0, model_.width);
            } else {
                cx = pb.t.x + 0.5 * (bb.x0 + bb.x1), cy = pb.t.y + 0.5 * (bb.y0 + bb.y1);
            }
            ItemPose na = pa;
            na.t.x = std::clamp(cx - 0.5 * (ba.x0 + ba.x1), from - ba.x0, to - ba.x1);
            na.t.y = std::clamp(cy - 0.5 * (ba.y0 + ba.y1), -ba.y0, model_.width - ba.y1);
            poses[a] = na;
            if (alone) continue;
            // b where a began, in the orientation that ends soonest.
            const std::int32_t shortest = shortestFrame(
                b, [&](std::int32_t f) { return widthFits(model_.frame(b, f).bounds); });
            if (shortest < 0) {
                made = false;
                break;
            }
            const Box2& r = model_.frame(b, shortest).bounds;
            ItemPose nb{shortest, {pa.t.x + ba.x0 - r.x0, pa.t.y + ba.y0 - r.y0}};
            nb.t.x = std::max(nb.t.x, wall - r.x0);
            nb.t.y = std::clamp(nb.t.y, -r.y0, model_.width - r.y1);
            poses[b] = nb;
            length = std::max(length, rightOf(poses, b));
        }
        if (!made) {
            length = bestLength_;
            continue;
        }
        // Nothing left past the wall: the sheets before end where their items do.
        if (!(length > wall)) {
            length = model_.minLength;
            for (std::int32_t i = 0; i < n; ++i)
                length = std::max(length, rightOf(poses, i));
        }
    }
    if (!(length < bestLength_)) return false;
    state_.setLength(length);
    state_.setPoses(poses);
    state_.resetWeights();
    adopted_ = false;
    giveUpAt_ = moves_ + static_cast<std::int64_t>(kSwapEffort * n);
    const Outcome outcome = separate(kExploreStrikes, kExploreIterations);
    if (outcome == Outcome::Feasible && !adopted_) accept();
    return true;
}

// The caller's start layout, its items kept inside the strip, its overlaps (say of parts that
// touch) removed at its own length; it becomes the best layout when that is shorter.
void Search::startFromHint() {
    std::vector<ItemPose> poses;
    if (options_.start.items.empty() || !posesOf(options_.start, poses)) return;
    double length = 0.0;
    for (std::int32_t i = 0; i < model_.itemCount(); ++i) {
        const Box2& b = model_.frame(i, poses[i].frame).bounds;
        poses[i].t.x = std::max(poses[i].t.x, -b.x0);
        poses[i].t.y = std::clamp(poses[i].t.y, -b.y0, std::max(-b.y0, model_.width - b.y1));
        length = std::max(length, poses[i].t.x + b.x1);
    }
    if (!(length < bestLength_)) return;
    state_.setLength(length);
    state_.setPoses(poses);
    state_.resetWeights();
    if (separate(kExploreStrikes, kExploreIterations) == Outcome::Feasible) accept();
    adopted_ = false;
}

// Exploration: shrink by a fixed step after every success; after a failure go on from one of
// the overlapping layouts at this length, disturbed. Compression (the last share of the budget):
// shrink the best layout by a step that falls with the time left, and go back to it on failure.
StripLayout Search::run(StripCounters* counters) {
    best_ = bottomLeftStart(model_);
    state_.setLength(std::numeric_limits<double>::max());
    state_.setPoses(best_);
    bestLength_ = state_.usedLength();
    if (!checker_.feasible(layoutOf(best_, bestLength_)))
        throw std::logic_error("strip search: the start layout fails the exact test");
    if (hooks_.improved) hooks_.improved(elapsed(), bestLength_);
    startFromHint();

    bool fresh = true;  // the state must be made from the best layout
    // With bins: the separation under way empties the last bin, before its used length got too
    // short for any item (early).
    bool emptying = false, early = false;
    while (!stop_) {
        if (!hooks_.exchange && budgetSpent()) break;
        // Out of time: on to the next exchange, where every process learns it. A job of many
        // items shortens many times between exchanges, each with few moves.
        if (hooks_.exchange && options_.seconds > 0 && elapsed() >= options_.seconds) {
            skipToExchange();
            continue;
        }
        const double p = progress();
        const bool compress = p >= 1.0 - options_.compressionShare;
        if (fresh && !compress && model_.binned && ++freshSteps_ % kCompactEvery == 0 &&
            compactBin())
            continue;
        if (fresh || compress) {
            double r = options_.exploreRatio;
            if (compress) {
                const double share = options_.compressionShare > 0
                                         ? std::clamp((p - (1.0 - options_.compressionShare)) /
                                                          options_.compressionShare,
                                                      0.0, 1.0)
                                         : 1.0;
                r = kCompressHigh + (kCompressLow - kCompressHigh) * share;
            }
            const double target =
                model_.binned ? shrinkTarget(r,
                                             !compress && sinceEmptying_ >= emptyingWait_ &&
                                                 moves_ >= nextEmptying_,
                                             emptying, early)
                              : wallTarget(std::max(bestLength_ * (1.0 - r), model_.minLength));
            if (target >= bestLength_) {
                skipToExchange();
                continue;
            }
            if (model_.binned)
                shrinkBins(best_, bestLength_, target, emptying);
            else
                shrinkFrom(best_, bestLength_, target);
            state_.resetWeights();
            pool_.clear();
            fresh = false;
        }
        adopted_ = false;
        // An early attempt to empty the last bin gets a bounded effort: the separation may go on
        // improving slowly where the bins before cannot take the items at all.
        giveUpAt_ = emptying && early && !compress
                        ? moves_ + static_cast<std::int64_t>(kEmptyEffort * model_.itemCount())
                        : std::numeric_limits<std::int64_t>::max();
        const Outcome outcome = compress ? separate(kCompressStrikes, kCompressIterations)
                                         : separate(kExploreStrikes, kExploreIterations);
        if (outcome == Outcome::Interrupted) {
            fresh = fresh || adopted_;
            continue;
        }
        if (outcome == Outcome::Feasible) {
            const double before = bestLength_;
            accept();
            ++sinceEmptying_;
            // Not shorter (the exact test refused it): on to the next exchange, so that the
            // budget runs on.
            if (!(bestLength_ < before)) skipToExchange();
            fresh = true;
            continue;
        }
        // With walls, now and then a trade across the last wall from the best layout; the
        // separation at this length goes on when it does not succeed.
        if (!model_.walls.empty() && ++failedSteps_ % kSwapEvery == 0) {
            const double at = state_.length();
            std::vector<ItemPose> failed = state_.poses();
            const double before = bestLength_;
            if (swapAcrossWall()) {
                if (bestLength_ < before || adopted_) {
                    fresh = true;
                    continue;
                }
                state_.setLength(at);
                state_.setPoses(failed);
                state_.resetWeights();
            }
        }
        if (compress) continue;
        if (emptying && early) {
            // The bins before could not take the last one's items: back to the best layout, and
            // the next early attempt waits for more successes.
            sinceEmptying_ = 0;
            emptyingWait_ = std::max<std::int64_t>(1, emptyingWait_ * kEmptyWait);
            nextEmptying_ = moves_ + emptyingWait_ * static_cast<std::int64_t>(kEmptyEffort *
                                                                               model_.itemCount());
            emptying = early = false;
            fresh = true;
            continue;
        }
        // Keep the layout among the overlapping ones, least overlap first, and go on from one.
        const double score = state_.totalScore();
        std::size_t at = 0;
        while (at < pool_.size() && pool_[at].score <= score)
            ++at;
        if (at < kPoolSize) {
            pool_.insert(pool_.begin() + static_cast<std::ptrdiff_t>(at), {state_.poses(), score});
            if (pool_.size() > kPoolSize) pool_.pop_back();
        }
        const double pick = std::min(std::abs(normal() * kPoolSpread), 0.999);
        state_.setPoses(
            pool_[static_cast<std::size_t>(pick * static_cast<double>(pool_.size()))].poses);
        state_.resetWeights();
        disrupt();
    }
    if (counters) {
        counters->moves = moves_;
        counters->evaluations = state_.evaluations;
        counters->collisionQueries = state_.collisionQueries;
        counters->separations = separations_;
        counters->successes = successes_;
    }
    return layoutOf(best_, bestLength_);
}

}  // namespace

StripTeamGroup stripTeamGroupOf(const StripOptions& o) {
    StripTeamGroup g;
    if (o.teamGroups < 1 || o.teamSize < 2) return g;
    g.groups = std::min(o.teamGroups, o.teamSize);
    const std::int32_t per = o.teamSize / g.groups;
    g.group = std::min(o.teamRank / per, g.groups - 1);
    g.first = g.group * per;
    g.members = g.group == g.groups - 1 ? o.teamSize - g.first : per;
    return g;
}

StripLayout stripSearch(const StripProblem& problem, const StripOptions& options,
                        const StripHooks& hooks, StripCounters* counters) {
    Search search(problem, options, hooks);
    return search.run(counters);
}

}  // namespace sheetnest
