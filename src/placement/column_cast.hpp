// The even-odd ray cast of a whole grid column at once: which rows of the column at x lie inside
// a loop, as runs of rows, with the same answer at every row as the point test.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/polygon.hpp"
#include "placement/candidate_list.hpp"

namespace sheetnest {

// One loop edge as the ray cast sees it, for the grid rows it spans: [from, to) are the rows
// with exactly one end of the edge strictly above them.
struct EdgeSpan {
    std::int64_t from;
    std::int64_t to;
    bool vertical;
    double xi;     // the edge's start x, for a vertical edge
    double k;      // (xj - xi) * yi - (yj - yi) * xi
    double a;      // xi - xj
    double den;    // yj - yi
    double bound;  // a bound on the rounding of the crossing's x over the span's rows
};

// Appends the spans of the edges of `loop` that meet rows [first, last).
void spansOf(const Polygon& loop, const CandidateList& grid, std::int64_t first, std::int64_t last,
             std::vector<EdgeSpan>& spans);

// The rows of the column at x inside the loop of `spans`, as sorted disjoint runs
// [runs[2i], runs[2i+1]). `ends` is working storage.
void insideRuns(const EdgeSpan* begin, const EdgeSpan* end, const CandidateList& grid, double x,
                std::vector<std::int64_t>& ends, std::vector<std::int64_t>& runs);

// Takes the runs of `cut` out of `runs` (both sorted and disjoint); `out` is working storage.
void subtractRuns(std::vector<std::int64_t>& runs, const std::vector<std::int64_t>& cut,
                  std::vector<std::int64_t>& out);

}  // namespace sheetnest
