/*
 * Stores a grid of points as two coordinate tables and one bit per point, set while the point is
 * live. A point's index is column * rows_ + row, and its bit sits in word index / 64. Filling the
 * grid sets every bit, erasing clears bits and lowers live_ by the number that were still set, and
 * next() walks the set bits upward.
 */
#include "placement/candidate_list.hpp"

#include <bit>

namespace sheetnest {

void CandidateList::reset(std::int64_t nx, std::int64_t ny, double length, double width) {
    clear();
    if (nx < 0 || ny < 0) return;
    columns_ = nx + 1;
    rows_ = ny + 1;
    xs_.resize(static_cast<std::size_t>(columns_));
    ys_.resize(static_cast<std::size_t>(rows_));
    for (std::int64_t i = 0; i <= nx; ++i)
        xs_[static_cast<std::size_t>(i)] =
            static_cast<double>(i) * length / static_cast<double>(nx);
    for (std::int64_t j = 0; j <= ny; ++j)
        ys_[static_cast<std::size_t>(j)] = static_cast<double>(j) * width / static_cast<double>(ny);
    const std::int64_t n = columns_ * rows_;
    bits_.assign(static_cast<std::size_t>((n + 63) / 64), ~std::uint64_t{0});
    // Bits past the last point must stay zero, or next() would return indexes outside the grid.
    // With n = 70 the second word keeps 6 bits.
    if (n % 64 != 0) bits_.back() = (std::uint64_t{1} << (n % 64)) - 1;
    live_ = n;
}

void CandidateList::clear() {
    columns_ = rows_ = live_ = 0;
    bits_.clear();
}

std::int64_t CandidateList::next(std::int64_t index) const {
    const std::int64_t n = columns_ * rows_;
    if (index >= n || index < 0) return npos;
    std::size_t word = static_cast<std::size_t>(index >> 6);
    // Masks off the points before index in its own word; later words are taken whole.
    std::uint64_t bits = bits_[word] & (~std::uint64_t{0} << (index & 63));
    while (bits == 0) {
        if (++word == bits_.size()) return npos;
        bits = bits_[word];
    }
    return static_cast<std::int64_t>(word) * 64 + std::countr_zero(bits);
}

void CandidateList::erase(std::int64_t index) {
    std::uint64_t& word = bits_[static_cast<std::size_t>(index >> 6)];
    const std::uint64_t mask = std::uint64_t{1} << (index & 63);
    if (word & mask) {
        word &= ~mask;
        --live_;
    }
}

void CandidateList::eraseRange(std::int64_t from, std::int64_t to) {
    if (from < 0) from = 0;
    if (to > columns_ * rows_) to = columns_ * rows_;
    while (from < to) {
        const std::size_t word = static_cast<std::size_t>(from >> 6);
        const int low = static_cast<int>(from & 63);
        // Each pass clears one word's share: for [60, 70) first bits 60 to 63 of word 0, then bits
        // 0 to 5 of word 1.
        const std::int64_t wordEnd = (from | 63) + 1;
        const int high = to < wordEnd ? static_cast<int>(to & 63) : 64;
        std::uint64_t mask = ~std::uint64_t{0} << low;
        // A shift by 64 is undefined, so a full upper end skips this.
        if (high < 64) mask &= (std::uint64_t{1} << high) - 1;
        live_ -= std::popcount(bits_[word] & mask);
        bits_[word] &= ~mask;
        from = to < wordEnd ? to : wordEnd;
    }
}

namespace {

// The first index whose value is not below v in the ascending `values` (lower_bound), found from
// a guess by the even spacing and corrected by comparing with the stored values.
std::int64_t firstFrom(const std::vector<double>& values, double v) {
    const auto n = static_cast<std::int64_t>(values.size());
    if (n == 0) return 0;
    const double last = values.back();
    if (!(v > values.front())) return 0;
    if (v > last) return n;
    // For values 0, 2.5, 5, 7.5, 10 and v = 6 the guess is 2, and the second loop moves it to 3.
    std::int64_t g = static_cast<std::int64_t>(v / last * static_cast<double>(n - 1));
    if (g < 0) g = 0;
    if (g > n - 1) g = n - 1;
    while (g > 0 && values[static_cast<std::size_t>(g - 1)] >= v)
        --g;
    while (g < n && values[static_cast<std::size_t>(g)] < v)
        ++g;
    return g;
}

}  // namespace

std::int64_t CandidateList::firstColumnFrom(double x) const {
    return firstFrom(xs_, x);
}

std::int64_t CandidateList::firstRowFrom(double y) const {
    return firstFrom(ys_, y);
}

}  // namespace sheetnest
