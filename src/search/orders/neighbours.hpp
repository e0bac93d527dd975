// The making of neighbour orders: canonical forms by part type, the count of distinct orders, and
// the random exchanges, with the random stream they draw from.
#pragma once

#include <cstdint>
#include <vector>

#include "job/job.hpp"
#include "search/orders/sequence.hpp"

namespace sheetnest {

class NeighbourMaker {
  public:
    explicit NeighbourMaker(const Job& job) : job_(job) {}

    // The order with each part number replaced by its part's type number (-1 for no known type).
    void canonicalForm(const Sequence& sequence, Sequence& result) const;
    // The number of distinct orders (by part type), saturated at the largest int64.
    std::int64_t distinctOrderCount() const;
    // The number of exchanges of one neighbour, drawn from 1 .. n, fewer more likely.
    std::int32_t swapCount(std::int32_t n);
    void randomSwap(Sequence& sequence);
    // Fills out[0 .. n-1] with orders that are neither visited nor repeated; returns how many it
    // could make (n unless every distinct order has been tried).
    std::int32_t makeNeighbours(Sequence current, std::vector<Sequence>& out, std::int32_t n,
                                const VisitedList& visited);
    // The same, with the canonical forms in `alsoVisited` counted as visited too (forms of orders
    // already made but not yet entered into `visited`; distinct, and none of them in it).
    std::int32_t makeNeighbours(Sequence current, std::vector<Sequence>& out, std::int32_t n,
                                const VisitedList& visited,
                                const std::vector<Sequence>& alsoVisited);

    RandGenerator rand;

  private:
    const Job& job_;
};

}  // namespace sheetnest
