#include "input/edge_join.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sheetnest {

namespace {

// Cells per axis beyond which the cells grow: 2^40 leaves the quotient (x - origin) / cell exact
// to about 2^-12 of a cell, so two points that join stay in neighbouring cells.
constexpr double kCellsPerExtent = 1099511627776.0;

bool zeroLength(const Edge& e) {
    return e.start.x == e.end.x && e.start.y == e.end.y;
}

}  // namespace

std::int64_t EdgeJoiner::cellIndex(double v) const {
    // A cell at least twice the tolerance wide: two points that join differ by less than half a
    // cell in x and in y, so their cells are at most one apart, and the 3 x 3 cells around a
    // point hold every end point that can join it.
    const double q = (v - origin_) / cellSize_;
    if (!std::isfinite(q)) return 0;  // joins nothing, any cell will do
    return static_cast<std::int64_t>(std::floor(q));
}

std::size_t EdgeJoiner::CellHash::operator()(const Cell& c) const {
    const std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ULL ^
                            (static_cast<std::uint64_t>(c.y) + 0x632BE59BD9B4E019ULL);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

EdgeJoiner::Cell EdgeJoiner::cellOf(const Point& p) const {
    return {cellIndex(p.x), cellIndex(p.y)};
}

EdgeJoiner::EdgeJoiner(const EdgeList& edges, double tolerance) : tolerance_(tolerance) {
    edges_.reserve(static_cast<std::size_t>(edges.count()));
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    for (const Edge& e : edges) {
        edges_.push_back(e);
        for (const double v : {e.start.x, e.start.y, e.end.x, e.end.y}) {
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Cells are counted from the drawing's lowest coordinate, so their number depends on the
    // drawing's extent, not on how far it lies from the origin.
    origin_ = low <= high ? low : 0.0;
    const double extent = low <= high ? high - low : 0.0;
    cellSize_ = 2 * tolerance_;
    if (!(cellSize_ > 0)) cellSize_ = 1e-300;
    if (!(extent / cellSize_ <= kCellsPerExtent)) cellSize_ = extent / kCellsPerExtent;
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
        addToCell(edges_[i].start, index);
        if (!(cellOf(edges_[i].end) == cellOf(edges_[i].start))) addToCell(edges_[i].end, index);
    }
}

std::size_t EdgeJoiner::fullestCell() const {
    std::size_t most = 0;
    for (const auto& [cell, members] : grid_)
        most = std::max(most, members.size());
    return most;
}

void EdgeJoiner::addToCell(const Point& p, std::uint32_t edge) {
    grid_[cellOf(p)].push_back(edge);
}

std::size_t EdgeJoiner::firstTouching(const Point& p) {
    const Cell centre = cellOf(p);
    std::size_t best = kNone;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const auto found = grid_.find({centre.x + dx, centre.y + dy});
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
