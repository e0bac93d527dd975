#include "input/edge_join.hpp"

#include <cmath>
#include <iterator>

namespace sheetnest {

namespace {

// Cells per band and axis on each side of 0: 2^48 leaves a cell number exact to about 2^-5 of a
// cell, so two points that join stay in neighbouring cells.
constexpr int kCellsPerBandLog2 = 48;

bool zeroLength(const Edge& e) {
    return e.start.x == e.end.x && e.start.y == e.end.y;
}

}  // namespace

std::int32_t EdgeJoiner::bandOf(double v) const {
    // Band b > 0 holds the coordinates of about 2^(48 + b - 1) to 2^(48 + b) cells of band 0 from
    // 0, either side; band 0 all nearer.
    const double magnitude = std::fabs(v);
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return 0;
    const int band = std::ilogb(magnitude) - std::ilogb(cellSize_) - kCellsPerBandLog2 + 1;
    return band > 0 ? band : 0;
}

std::int64_t EdgeJoiner::indexIn(std::int32_t band, double v) const {
    // A cell at least twice the tolerance wide: two points that join differ by less than half a
    // cell in x and in y, so their cells are at most one apart, and the 3 x 3 cells around a
    // point hold every end point that can join it.
    const double q = v / std::ldexp(cellSize_, band);
    if (!std::isfinite(q)) return 0;  // joins nothing, any cell will do
    return static_cast<std::int64_t>(std::floor(q));
}

EdgeJoiner::AxisCell EdgeJoiner::axisCell(double v) const {
    AxisCell a;
    a.band = bandOf(v);
    a.index = indexIn(a.band, v);
    // A point near a band's border is also kept in the band across it (with some room for
    // rounding).
    a.otherBand = a.band;
    const double margin = 1.5 * tolerance_;
    const std::int32_t nearer = bandOf(std::fabs(v) - margin);
    const std::int32_t farther = bandOf(std::fabs(v) + margin);
    if (nearer != a.band) a.otherBand = nearer;
    if (farther != a.band) a.otherBand = farther;
    a.otherIndex = a.otherBand == a.band ? a.index : indexIn(a.otherBand, v);
    return a;
}

std::size_t EdgeJoiner::CellHash::operator()(const Cell& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ULL ^
                      (static_cast<std::uint64_t>(c.y) + 0x632BE59BD9B4E019ULL);
    h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.bandX)) << 32 |
          static_cast<std::uint32_t>(c.bandY)) *
         0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

EdgeJoiner::Cell EdgeJoiner::cellOf(const Point& p) const {
    const AxisCell x = axisCell(p.x);
    const AxisCell y = axisCell(p.y);
    return {x.index, y.index, x.band, y.band};
}

EdgeJoiner::EdgeJoiner(const EdgeList& edges, double tolerance) : tolerance_(tolerance) {
    edges_.reserve(static_cast<std::size_t>(edges.count()));
    for (const Edge& e : edges)
        edges_.push_back(e);
    cellSize_ = 2 * tolerance_;
    if (!(cellSize_ > 0) || !std::isfinite(cellSize_)) cellSize_ = 1e-300;
    alive_.assign(edges_.size(), true);
    remaining_ = edges_.size();
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        if (zeroLength(edges_[i])) {
            alive_[i] = false;
            --remaining_;
        }
    }
    grid_.reserve(2 * edges_.size());
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        if (!alive_[i]) continue;
        const auto index = static_cast<std::uint32_t>(i);
        Cell done[8];
        int doneCount = 0;
        addToCells(edges_[i].start, index, done, doneCount);
        addToCells(edges_[i].end, index, done, doneCount);
    }
}

std::size_t EdgeJoiner::fullestCell() const {
    std::size_t most = 0;
    for (const auto& [cell, members] : grid_)
        most = std::max(most, members.size());
    return most;
}

void EdgeJoiner::addToCells(const Point& p, std::uint32_t edge, Cell (&done)[8], int& doneCount) {
    const AxisCell x = axisCell(p.x);
    const AxisCell y = axisCell(p.y);
    const std::pair<std::int32_t, std::int64_t> xs[] = {{x.band, x.index},
                                                        {x.otherBand, x.otherIndex}};
    const std::pair<std::int32_t, std::int64_t> ys[] = {{y.band, y.index},
                                                        {y.otherBand, y.otherIndex}};
    for (const auto& [bx, ix] : xs) {
        for (const auto& [by, iy] : ys) {
            const Cell c{ix, iy, bx, by};
            bool known = false;
            for (int k = 0; k < doneCount; ++k)
                known = known || done[k] == c;
            if (known) continue;
            done[doneCount++] = c;
            grid_[c].push_back(edge);
        }
    }
}

std::size_t EdgeJoiner::firstTouching(const Point& p) {
    const Cell centre = cellOf(p);
    std::size_t best = kNone;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const auto found =
                grid_.find({centre.x + dx, centre.y + dy, centre.bandX, centre.bandY});
            if (found == grid_.end()) continue;
            std::vector<std::uint32_t>& members = found->second;
            for (std::size_t k = 0; k < members.size();) {
                const std::size_t e = members[k];
                if (!alive_[e]) {
                    // Joined edges leave their cells as the cells are visited.
                    members[k] = members.back();
                    members.pop_back();
                    continue;
                }
                if (e < best && (edges_[e].start.isWithin(p, tolerance_) ||
                                 edges_[e].end.isWithin(p, tolerance_))) {
                    best = e;
                }
                ++k;
            }
        }
    }
    return best;
}

void EdgeJoiner::nextChain(PointList& chain, std::vector<std::size_t>* used,
                           std::vector<bool>* reversed) {
    if (remaining_ == 0) return;
    while (!alive_[firstAlive_])
        ++firstAlive_;
    const Edge& first = edges_[firstAlive_];
    alive_[firstAlive_] = false;
    --remaining_;
    if (used != nullptr) used->push_back(firstAlive_);
    if (reversed != nullptr) reversed->push_back(false);
    chain.pushFront(first.start);
    chain.pushFront(first.end);
    Point current = first.end;
    while (remaining_ > 0) {
        const std::size_t next = firstTouching(current);
        if (next == kNone) break;
        alive_[next] = false;
        --remaining_;
        if (used != nullptr) used->push_back(next);
        const Edge& e = edges_[next];
        const bool forward = e.start.isWithin(current, tolerance_);
        if (reversed != nullptr) reversed->push_back(!forward);
        current = forward ? e.end : e.start;
        chain.pushFront(current);
    }
}

void chainLoopByScan(EdgeList& edges, PointList& chain) {
    for (auto it = edges.begin(); it != edges.end();)
        it = zeroLength(*it) ? edges.erase(it) : std::next(it);
    if (edges.empty()) return;
    const Edge first = edges.front();
    chain.pushFront(first.start);
    chain.pushFront(first.end);
    Point current = first.end;
    edges.erase(edges.begin());
    bool joined = true;
    while (joined) {
        joined = false;
        for (auto it = edges.begin(); it != edges.end(); ++it) {
            if (it->start.isWithin(current, kJoinTolerance)) {
                current = it->end;
            } else if (it->end.isWithin(current, kJoinTolerance)) {
                current = it->start;
            } else {
                continue;
            }
            edges.erase(it);
            chain.pushFront(current);
            joined = true;
            break;
        }
    }
}

}  // namespace sheetnest
