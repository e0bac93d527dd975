#include "input/edge_join.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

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
    if (!(magnitude >= band0Limit_) || !std::isfinite(magnitude)) return 0;
    const int band = std::ilogb(magnitude) - std::ilogb(cellSize_) - kCellsPerBandLog2 + 1;
    return band > 0 ? band : 0;
}

std::int64_t EdgeJoiner::indexIn(std::int32_t band, double v) const {
    // A cell at least twice the tolerance wide: two points that join differ by less than half a
    // cell in x and in y, so their cells are at most one apart, and the 3 x 3 cells around a
    // point hold every end point that can join it.
    const double q = v / (band == 0 ? cellSize_ : std::ldexp(cellSize_, band));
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
    a.otherIndex = a.index;
    const double margin = 1.5 * tolerance_;
    if (std::fabs(v) + margin < band0Limit_) return a;  // far from every border
    const std::int32_t nearer = bandOf(std::fabs(v) - margin);
    const std::int32_t farther = bandOf(std::fabs(v) + margin);
    if (nearer != a.band) a.otherBand = nearer;
    if (farther != a.band) a.otherBand = farther;
    a.otherIndex = a.otherBand == a.band ? a.index : indexIn(a.otherBand, v);
    return a;
}

std::uint64_t EdgeJoiner::keyOf(const Cell& c) {
    // splitmix64's finaliser over a mix of the four numbers.
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ULL +
                      static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4FULL +
                      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.bandX)) << 32 |
                       static_cast<std::uint32_t>(c.bandY));
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h == 0 ? 1 : h;
}

std::size_t EdgeJoiner::findSlot(std::uint64_t key) const {
    if (slotKey_.empty()) return kNone;
    for (std::size_t s = static_cast<std::size_t>(key) & slotMask_;; s = (s + 1) & slotMask_) {
        if (slotKey_[s] == key) return s;
        if (slotKey_[s] == 0) return kNone;
    }
}

std::size_t EdgeJoiner::makeSlot(std::uint64_t key) {
    std::size_t s = static_cast<std::size_t>(key) & slotMask_;
    while (slotKey_[s] != 0 && slotKey_[s] != key)
        s = (s + 1) & slotMask_;
    slotKey_[s] = key;
    return s;
}

EdgeJoiner::Cell EdgeJoiner::cellOf(const Point& p) const {
    const std::int32_t bx = bandOf(p.x);
    const std::int32_t by = bandOf(p.y);
    return {indexIn(bx, p.x), indexIn(by, p.y), bx, by};
}

void EdgeJoiner::cellKeys(const Point& p, std::uint64_t (&keys)[8], int& count) const {
    const AxisCell x = axisCell(p.x);
    const AxisCell y = axisCell(p.y);
    const std::pair<std::int32_t, std::int64_t> xs[] = {{x.band, x.index},
                                                        {x.otherBand, x.otherIndex}};
    const std::pair<std::int32_t, std::int64_t> ys[] = {{y.band, y.index},
                                                        {y.otherBand, y.otherIndex}};
    for (const auto& [bx, ix] : xs) {
        for (const auto& [by, iy] : ys) {
            const std::uint64_t key = keyOf({ix, iy, bx, by});
            bool known = false;
            for (int k = 0; k < count; ++k)
                known = known || keys[k] == key;
            if (!known) keys[count++] = key;
        }
    }
}

EdgeJoiner::EdgeJoiner(const EdgeList& edges, double tolerance) : tolerance_(tolerance) {
    edges_.reserve(static_cast<std::size_t>(edges.count()));
    for (const Edge& e : edges)
        edges_.push_back(e);
    cellSize_ = 2 * tolerance_;
    if (!(cellSize_ > 0) || !std::isfinite(cellSize_)) cellSize_ = 1e-300;
    band0Limit_ = std::ldexp(1.0, std::ilogb(cellSize_) + kCellsPerBandLog2);
    alive_.assign(edges_.size(), true);
    remaining_ = edges_.size();
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        if (zeroLength(edges_[i])) {
            alive_[i] = false;
            --remaining_;
        }
    }
    // Every cell key of every end point with its edge; then the table, at most half full, with
    // each cell's run of edges in edge order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    entries.reserve(2 * remaining_);
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        if (!alive_[i]) continue;
        std::uint64_t keys[8];
        int count = 0;
        cellKeys(edges_[i].start, keys, count);
        cellKeys(edges_[i].end, keys, count);
        for (int k = 0; k < count; ++k)
            entries.emplace_back(keys[k], static_cast<std::uint32_t>(i));
    }
    std::size_t capacity = 16;
    while (capacity < 2 * entries.size())
        capacity *= 2;
    slotKey_.assign(capacity, 0);
    slotStart_.assign(capacity, 0);
    slotLive_.assign(capacity, 0);
    slotMask_ = capacity - 1;
    for (auto& [key, edge] : entries) {
        const std::size_t s = makeSlot(key);
        ++slotLive_[s];
        key = s;  // from here on, the slot
    }
    std::uint32_t start = 0;
    for (std::size_t s = 0; s < capacity; ++s) {
        slotStart_[s] = start;
        start += slotLive_[s];
        fullest_ = std::max<std::size_t>(fullest_, slotLive_[s]);
    }
    members_.resize(entries.size());
    std::vector<std::uint32_t> filled(capacity, 0);
    for (const auto& [slot, edge] : entries)
        members_[slotStart_[slot] + filled[slot]++] = edge;
}

std::size_t EdgeJoiner::fullestCell() const {
    return fullest_;
}

std::pair<std::int64_t, std::int64_t> EdgeJoiner::reachOf(std::int32_t band, double v) const {
    // A point that joins lies less than the tolerance away; its cell number is rounded by far
    // less than an eighth of a cell, and so is this one's.
    const double size = band == 0 ? cellSize_ : std::ldexp(cellSize_, band);
    const double q = v / size;
    const double reach = tolerance_ / size + 0.125;
    if (!std::isfinite(q) || !(reach <= 1)) {
        const std::int64_t c = indexIn(band, v);
        return {c - 1, c + 1};
    }
    return {static_cast<std::int64_t>(std::floor(q - reach)),
            static_cast<std::int64_t>(std::floor(q + reach))};
}

std::size_t EdgeJoiner::firstTouching(const Point& p) {
    const Cell centre = cellOf(p);
    const auto [x0, x1] = reachOf(centre.bandX, p.x);
    const auto [y0, y1] = reachOf(centre.bandY, p.y);
    std::size_t best = kNone;
    for (std::int64_t cx = x0; cx <= x1; ++cx) {
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            const std::size_t s = findSlot(keyOf({cx, cy, centre.bandX, centre.bandY}));
            if (s == kNone) continue;
            // A cell's edges stand in list order, so the first that touches is the cell's
            // answer, and none from `best` on can better it. Joined edges leave the cell's front
            // as they are met, and its middle when the whole cell is read.
            std::uint32_t& start = slotStart_[s];
            std::uint32_t& live = slotLive_[s];
            while (live > 0 && !alive_[members_[start]]) {
                ++start;
                --live;
            }
            std::uint32_t* members = members_.data() + start;
            bool readAll = true;
            for (std::uint32_t k = 0; k < live; ++k) {
                const std::size_t e = members[k];
                if (e >= best) {
                    readAll = false;
                    break;
                }
                if (alive_[e] && (edges_[e].start.isWithin(p, tolerance_) ||
                                  edges_[e].end.isWithin(p, tolerance_))) {
                    best = e;
                    readAll = false;
                    break;
                }
            }
            if (readAll) {
                std::uint32_t kept = 0;
                for (std::uint32_t k = 0; k < live; ++k)
                    if (alive_[members[k]]) members[kept++] = members[k];
                live = kept;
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
