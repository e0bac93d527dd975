// A placement order with the efficiency it gave, and the orders already evaluated.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace sheetnest {

class Sequence {
  public:
    std::vector<std::int32_t> order;
    double efficiency = 0.0;

    std::int32_t count() const { return static_cast<std::int32_t>(order.size()); }
    void assign(const std::int32_t* values, std::int32_t n, double e);
    // Same entries at every position; the efficiency is not compared.
    bool equals(const Sequence& other) const { return order == other.order; }
};

// Evaluated orders in descending order of efficiency, equal efficiencies in insertion order.
// Beside the ordered list a hash set of the entries answers `contains` at once, however long the
// search runs.
class VisitedList {
  public:
    void insertSorted(const Sequence& sequence);
    bool contains(const Sequence& sequence) const;
    std::int32_t count() const { return static_cast<std::int32_t>(ordered_.size()); }

    // Walks the elements from the first (the highest efficiency) to the last.
    template <typename F>
    void forEach(F&& visit) const {
        for (const auto& [efficiency, sequence] : ordered_)
            visit(sequence);
    }

  private:
    static std::string keyOf(const Sequence& sequence);
    std::multimap<double, Sequence, std::greater<double>> ordered_;
    std::unordered_set<std::string> keys_;
};

// The generator of the neighbour exchanges: the classic linear congruential rand, state 1 at start.
class RandGenerator {
  public:
    std::int32_t draw() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<std::int32_t>((state_ >> 16) & 32767u);
    }

  private:
    std::uint32_t state_ = 1;
};

}  // namespace sheetnest
