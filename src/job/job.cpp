#include "job/job.hpp"

#include <array>
#include <cmath>

#include "geometry/diagnostics.hpp"
#include "geometry/offset.hpp"

namespace sheetnest {

double Job::totalPartArea() const {
    double sum = 0.0;
    for (const Part& part : parts)
        sum += part.netArea;
    return sum;
}

std::int32_t Job::typeOf(const std::string& name) const {
    for (const PartType& type : partTypes) {
        if (type.name == name) return type.typeNumber;
    }
    return -1;
}

Box marginBox(const Box& sheet, double margin) {
    return {sheet.xMin + margin, sheet.xMax - margin, sheet.yMin + margin, sheet.yMax - margin};
}

Part clearanceOf(const Part& part, double spacing) {
    return offsetPart(part, 0.5 * spacing + 0.5 * kClearanceAllowance);
}

void checkSheet(Sheet& sheet, double length, double width) {
    sheet.set(length, width, 10.0);
    if (length == 0 || width == 0) fatal(Msg::JobZeroSize);
}

void sortPartsByArea(PartList& parts) {
    // The order is that of a selection sort from the back of the list: the anchor starts at the
    // last part; each step walks from the first part up to the anchor for the first part strictly
    // smaller than the anchor and than every part before it, moves that part directly after the
    // anchor (or, when there is none, leaves the anchor there) and steps the anchor back by one,
    // until the anchor is the first part. The parts not yet moved keep their order, and each
    // moved part goes to the front of those moved before it.
    //
    // Done literally that costs the square of the part count; here a tree of minima over the
    // unmoved parts finds each step's part in logarithmic time, with the same choice on ties: the
    // smallest area, the first of equal ones, and the anchor unless another is strictly smaller.
    const std::size_t n = static_cast<std::size_t>(parts.count());
    if (n <= 1) return;
    std::size_t leaves = 1;
    while (leaves < n)
        leaves *= 2;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tree(2 * leaves, kNone);  // the first smallest unmoved part below
    const auto smaller = [&](std::size_t a, std::size_t b) {
        if (a == kNone) return b;
        if (b == kNone) return a;
        return parts[b].netArea < parts[a].netArea ? b : a;
    };
    for (std::size_t i = 0; i < n; ++i)
        tree[leaves + i] = i;
    for (std::size_t v = leaves - 1; v >= 1; --v)
        tree[v] = smaller(tree[2 * v], tree[2 * v + 1]);
    const auto remove = [&](std::size_t i) {
        std::size_t v = leaves + i;
        tree[v] = kNone;
        for (v /= 2; v >= 1; v /= 2)
            tree[v] = smaller(tree[2 * v], tree[2 * v + 1]);
    };
    // The first smallest unmoved part among positions [0, end).
    const auto firstSmallestBefore = [&](std::size_t end) {
        std::size_t best = kNone;
        std::size_t lo = leaves;
        std::size_t hi = leaves + end;
        // Left pieces are met in position order, right pieces in reverse: keep both in order.
        std::array<std::size_t, 64> right;
        std::size_t rights = 0;
        while (lo < hi) {
            if (lo & 1) best = smaller(best, tree[lo++]);
            if (hi & 1) right[rights++] = tree[--hi];
            lo /= 2;
            hi /= 2;
        }
        while (rights > 0)
            best = smaller(best, right[--rights]);
        return best;
    };

    std::vector<std::size_t> moved;  // in the order the steps move them
    moved.reserve(n);
    std::vector<char> gone(n, 0);
    std::size_t anchor = n - 1;
    for (std::size_t unmoved = n; unmoved > 1; --unmoved) {
        const std::size_t candidate = firstSmallestBefore(anchor);
        std::size_t chosen = anchor;
        if (candidate != kNone && parts[candidate].netArea < parts[anchor].netArea) {
            chosen = candidate;
        }
        moved.push_back(chosen);
        gone[chosen] = 1;
        remove(chosen);
        while (gone[anchor])
            --anchor;
    }
    // The one part never moved comes first, then the moved ones, the last moved first.
    std::vector<std::size_t> order;
    order.reserve(n);
    order.push_back(anchor);
    order.insert(order.end(), moved.rbegin(), moved.rend());
    parts.reorder(order);
}

namespace {

// Part drawings carry no part blocks: every distinct name becomes one type, numbered in the
// order in which the names first appear in the sorted part list.
std::vector<PartType> typesFromNames(const PartList& parts) {
    std::vector<PartType> types;
    for (const Part& part : parts) {
        bool known = false;
        for (const PartType& type : types) {
            if (type.name == part.name) {
                known = true;
                break;
            }
        }
        if (!known) types.push_back({part.name, static_cast<std::int32_t>(types.size())});
    }
    return types;
}

}  // namespace

std::vector<Turn> evenTurns(std::int32_t n) {
    std::vector<Turn> turns;
    if (n <= 0) return turns;
    const double alpha = 2 * std::acos(-1.0) / n;
    for (std::int32_t k = 0; k < n; ++k)
        turns.push_back({k * alpha, false});
    return turns;
}

std::vector<Turn> turnsOf(const PartOrientations& own, std::int32_t rotations) {
    std::vector<Turn> turns;
    if (own.free || own.anglesDeg.empty()) {
        turns = evenTurns(rotations);
    } else {
        for (const double degrees : own.anglesDeg)
            turns.push_back({degrees * std::acos(-1.0) / 180, false});
    }
    if (own.mirror) {
        const std::size_t n = turns.size();
        for (std::size_t k = 0; k < n; ++k)
            turns.push_back({turns[k].angle, true});
    }
    return turns;
}

Job makeJob(LoadedParts loaded, const JobOptions& options) {
    Job job;
    job.parts = std::move(loaded.parts);
    sortPartsByArea(job.parts);
    job.partTypes =
        loaded.partTypes.empty() ? typesFromNames(job.parts) : std::move(loaded.partTypes);

    std::int32_t number = 0;
    for (Part& part : job.parts)
        part.partNo = number++;
    job.partCount = job.parts.count();

    job.sheet = loaded.sheet;
    job.sheetLength = loaded.sheet.length;
    job.sheetWidth = loaded.sheet.width;
    job.sheetBox = {0.0, job.sheetLength, 0.0, job.sheetWidth};
    if (job.sheetLength == 0 || job.sheetWidth == 0) fatal(Msg::JobZeroSize);

    job.waitingShift.resize(static_cast<std::size_t>(job.partCount));
    for (Part& part : job.parts) {
        const Point shift(job.sheetLength - part.xMin, -part.yMax);
        part.translate(shift.x, shift.y);
        job.waitingShift[static_cast<std::size_t>(part.partNo)] = shift;
    }
    job.rotationCount = options.rotations;
    job.placementStep = options.step;
    bool own = false;
    for (const Part& part : job.parts)
        own = own || part.orientations != nullptr;
    if (own) {
        const std::vector<Turn> even = evenTurns(options.rotations);
        job.turns.resize(static_cast<std::size_t>(job.partCount));
        for (const Part& part : job.parts)
            job.turns[static_cast<std::size_t>(part.partNo)] =
                part.orientations ? turnsOf(*part.orientations, options.rotations) : even;
    }

    if (!(options.spacing >= 0) || !std::isfinite(options.spacing)) {
        fatal(Msg::SpacingNegative);
    }
    if (!(options.margin >= 0) || !std::isfinite(options.margin)) {
        fatal(Msg::MarginNegative);
    }
    job.spacing = options.spacing;
    job.margin = options.margin;
    if (job.spacing > 0) {
        job.clearances.reserve(static_cast<std::size_t>(job.partCount));
        for (const Part& part : job.parts)
            job.clearances.push_back(clearanceOf(part, job.spacing));
    }
    return job;
}

Job jobOnSheet(const Job& job, double length, double width) {
    Job other = job;
    other.sheet.set(length, width, job.sheet.thickness);
    other.sheetLength = length;
    other.sheetWidth = width;
    other.sheetBox = {0.0, length, 0.0, width};
    const double move = length - job.sheetLength;
    for (Part& part : other.parts) {
        part.translate(move, 0.0);
        other.waitingShift[static_cast<std::size_t>(part.partNo)].x += move;
    }
    // The clearances wait with their parts.
    for (Part& clearance : other.clearances)
        clearance.translate(move, 0.0);
    return other;
}

}  // namespace sheetnest
