#include "placement/column_cast.hpp"

#include <algorithm>
#include <cmath>

#include "placement/tolerances.hpp"

namespace sheetnest {

void spansOf(const Polygon& loop, const CandidateList& grid, std::int64_t first, std::int64_t last,
             std::vector<EdgeSpan>& spans) {
    spans.clear();
    const std::size_t n = loop.points.size();
    for (std::size_t e = 0; e < n; ++e) {
        const Point& pi = loop.points[e];
        const Point& pj = loop.points[e + 1 == n ? 0 : e + 1];
        const double low = pi.y < pj.y ? pi.y : pj.y;
        const double high = pi.y < pj.y ? pj.y : pi.y;
        std::int64_t from = grid.firstRowFrom(low);
        std::int64_t to = grid.firstRowFrom(high);
        if (from < first) from = first;
        if (to > last) to = last;
        if (from >= to) continue;
        EdgeSpan span{from, to, std::fabs(pi.x - pj.x) < kVerticalEdgeTolerance, pi.x, 0, 0, 0, 0};
        if (!span.vertical) {
            span.k = (pj.x - pi.x) * pi.y - (pj.y - pi.y) * pi.x;
            span.a = pi.x - pj.x;
            span.den = pj.y - pi.y;
            // The crossing -(a y + k) / den takes three roundings, each within an ulp of a value
            // no larger than |a y| + |k| (over |den| for the quotient); the last term covers
            // the absolute rounding of results below the normal range.
            const double yFar = std::max(std::fabs(grid.rowY(from)), std::fabs(grid.rowY(to - 1)));
            const double den = std::fabs(span.den);
            const double size = (std::fabs(span.a) * yFar + std::fabs(span.k)) / den;
            span.bound = 8 * 0x1p-53 * size + 0x1p-1060 / den;
        }
        spans.push_back(span);
    }
}

namespace {

// Toggles the rows [from, to) in the run ends.
inline void toggle(std::vector<std::int64_t>& ends, std::int64_t from, std::int64_t to) {
    if (from >= to) return;
    ends.push_back(from);
    ends.push_back(to);
}

// The rows of one sloping span whose crossing lies right of x, toggled. The crossing is linear
// in the row's y, so away from where it meets x every row gives the same answer; each row near
// there is computed exactly as the point test computes it, and the walk from there stops, on
// each side, at the first row whose computed crossing is further from x than twice the bound
// on its rounding: the rows beyond it are further still, and their answers are its answer.
void castSlope(const EdgeSpan& span, const CandidateList& grid, double x,
               std::vector<std::int64_t>& ends) {
    const auto crossRight = [&](std::int64_t j) {
        const double crossX = -(span.a * grid.rowY(j) + span.k) / span.den;
        return crossX > x;
    };
    const auto offset = [&](std::int64_t j) {
        return -(span.a * grid.rowY(j) + span.k) / span.den - x;
    };
    // The crossing's x grows with y when -a / den > 0.
    const bool growing = (span.a > 0) != (span.den > 0);
    const double margin = 2 * span.bound;
    // Where the crossing meets x, roughly: the walk starts there.
    std::int64_t start = span.from;
    const double yMeet = -(x * span.den + span.k) / span.a;
    if (std::isfinite(yMeet)) {
        start = grid.firstRowFrom(yMeet);
        if (start < span.from) start = span.from;
        if (start > span.to - 1) start = span.to - 1;
    }
    // Downwards: stop at a row from which every row below gives the same answer.
    std::int64_t low = start;  // rows [low, high) are computed one by one
    bool belowRight = false;   // the answer of the rows below low
    for (;;) {
        if (low == span.from) break;
        const double o = offset(low - 1);
        if (growing ? o < -margin : o > margin) {
            belowRight = !growing;
            break;
        }
        --low;
    }
    std::int64_t high = start;
    bool aboveRight = false;
    for (;;) {
        if (high == span.to) break;
        const double o = offset(high);
        if (growing ? o > margin : o < -margin) {
            aboveRight = growing;
            break;
        }
        ++high;
    }
    if (belowRight) toggle(ends, span.from, low);
    std::int64_t runFrom = -1;
    for (std::int64_t j = low; j < high; ++j) {
        if (crossRight(j)) {
            if (runFrom < 0) runFrom = j;
        } else if (runFrom >= 0) {
            toggle(ends, runFrom, j);
            runFrom = -1;
        }
    }
    if (runFrom >= 0) toggle(ends, runFrom, high);
    if (aboveRight) toggle(ends, high, span.to);
}

}  // namespace

void insideRuns(const EdgeSpan* begin, const EdgeSpan* end, const CandidateList& grid, double x,
                std::vector<std::int64_t>& ends, std::vector<std::int64_t>& runs) {
    ends.clear();
    for (const EdgeSpan* it = begin; it != end; ++it) {
        const EdgeSpan& span = *it;
        if (span.vertical) {
            if (x < span.xi) toggle(ends, span.from, span.to);
            continue;
        }
        castSlope(span, grid, x, ends);
    }
    // A row is inside when an odd number of toggled runs hold it: between the sorted ends taken
    // in pairs.
    std::sort(ends.begin(), ends.end());
    runs.clear();
    for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
        if (ends[i] == ends[i + 1]) continue;
        if (!runs.empty() && runs.back() == ends[i]) {
            runs.back() = ends[i + 1];
        } else {
            runs.push_back(ends[i]);
            runs.push_back(ends[i + 1]);
        }
    }
}

void subtractRuns(std::vector<std::int64_t>& runs, const std::vector<std::int64_t>& cut,
                  std::vector<std::int64_t>& out) {
    out.clear();
    std::size_t c = 0;
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        std::int64_t from = runs[i];
        const std::int64_t to = runs[i + 1];
        while (c + 1 < cut.size() && cut[c + 1] <= from)
            c += 2;
        std::size_t d = c;
        while (from < to && d + 1 < cut.size() && cut[d] < to) {
            if (cut[d] > from) {
                out.push_back(from);
                out.push_back(cut[d]);
            }
            if (cut[d + 1] > from) from = cut[d + 1];
            d += 2;
        }
        if (from < to) {
            out.push_back(from);
            out.push_back(to);
        }
    }
    runs.swap(out);
}

}  // namespace sheetnest
