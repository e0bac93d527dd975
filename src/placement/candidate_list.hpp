// The candidate positions of placement: the points of a regular grid over the sheet that no placed
// part covers yet.
//
// The grid is stored as its parameters and one bit per point. Its order is the index order: column
// by column from x = 0, and up each column from y = 0, so x never decreases along the list and,
// within a column, y increases. Walks skip erased points a machine word at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/point.hpp"

namespace sheetnest {

class CandidateList {
  public:
    static constexpr std::int64_t npos = -1;

    // Rebuilds the full grid of (nx + 1) * (ny + 1) points, x = i * length / nx and
    // y = j * width / ny. A negative nx or ny gives an empty grid.
    void reset(std::int64_t nx, std::int64_t ny, double length, double width);
    void clear();

    std::int64_t count() const { return live_; }
    std::int64_t size() const { return columns_ * rows_; }
    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    double columnX(std::int64_t i) const { return xs_[static_cast<std::size_t>(i)]; }
    double rowY(std::int64_t j) const { return ys_[static_cast<std::size_t>(j)]; }

    Point at(std::int64_t index) const {
        return Point(xs_[static_cast<std::size_t>(index / rows_)],
                     ys_[static_cast<std::size_t>(index % rows_)]);
    }
    bool present(std::int64_t index) const {
        return (bits_[static_cast<std::size_t>(index >> 6)] >> (index & 63)) & 1u;
    }
    // The first present point at or after `index` in list order, or npos.
    std::int64_t next(std::int64_t index) const;
    std::int64_t first() const { return next(0); }
    void erase(std::int64_t index);
    // Erases every point in [from, to) of the list order.
    void eraseRange(std::int64_t from, std::int64_t to);

    // The first column whose x is not below `x` (columns() when none).
    std::int64_t firstColumnFrom(double x) const;
    // The first row whose y is not below `y` (rows() when none).
    std::int64_t firstRowFrom(double y) const;

  private:
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t live_ = 0;
    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<std::uint64_t> bits_;
};

}  // namespace sheetnest
