#include "job/nest_job.hpp"

#include <array>

#include "geometry/fatal.hpp"

namespace sheetnest {

NestJob::NestJob() {
    sheet.set(sheetLength, sheetWidth, 10.0);
    setSheetBox();
    typeCursors.resize(1);  // name and position are set by load
}

void NestJob::load(const std::string& path, std::int32_t mode, std::int32_t rotations,
                   double step) {
    if (mode == 1) {
        readShapesFile(path);
    } else {
        readPartListFile(path);
    }
    sortPartsByArea();
    if (mode != 1) buildTypesFromNames();

    std::int32_t number = 0;
    for (Part& part : parts)
        part.partNo = number++;

    typeCursors.clear();
    for (const PartType& type : partTypes)
        typeCursors.push_back({type.name, Point(0.0, 0.0)});

    partCount = parts.count();
    setSheetBox();
    for (Part& part : parts)
        part.translate(sheetLength - part.xMin, -part.yMax);
    savedParts.copyReversed(parts);
    rotationCount = rotations;
    placementStep = step;
}

void NestJob::sortPartsByArea() {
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

void NestJob::setSheetBox() {
    sheetBox = {0.0, sheetLength, 0.0, sheetWidth};
    if (sheetLength == 0 || sheetWidth == 0) fatal(localText("包围盒大小为零!"));
}

double NestJob::totalPartArea() const {
    double sum = 0.0;
    for (const Part& part : parts)
        sum += part.netArea;
    return sum;
}

void NestJob::buildTypesFromNames() {
    // Part drawings carry no part blocks: every distinct name becomes one type, numbered in the
    // order in which the names first appear in the sorted part list.
    partTypes.clear();
    for (const Part& part : parts) {
        bool known = false;
        for (const PartType& type : partTypes) {
            if (type.name == part.name) {
                known = true;
                break;
            }
        }
        if (!known) {
            partTypes.push_back({part.name, static_cast<std::int32_t>(partTypes.size())});
        }
    }
}

}  // namespace sheetnest
