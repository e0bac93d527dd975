// Canonical forms, the count of distinct orders, and the making of neighbour orders.
#include "search/orders/neighbours.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <utility>

namespace sheetnest {

// Parts are matched to types by name, and the first match wins. Two orders that differ only by
// exchanging parts of one type get equal forms, which is how repeats are recognised.
void NeighbourMaker::canonicalForm(const Sequence& sequence, Sequence& result) const {
    std::vector<std::int32_t>& entries = result.order;
    entries.resize(sequence.order.size());
    for (std::size_t b = 0; b < sequence.order.size(); ++b) {
        std::int32_t typeNumber = -1;  // a part of no known type
        if (const Part* part = job_.parts.numbered(sequence.order[b])) {
            for (const PartType& type : job_.partTypes) {
                if (type.name == part->name) {
                    typeNumber = type.typeNumber;
                    break;
                }
            }
        }
        entries[b] = typeNumber;
    }
    result.efficiency = sequence.efficiency;
}

// Counts the arrangements of a multiset: two copies of one type and one of another give 1 x C(3, 2
// + 1 - 2) = 3. Parts of no known type share -1 and count as one type.
std::int64_t NeighbourMaker::distinctOrderCount() const {
    __extension__ typedef unsigned __int128 Wide;
    const Wide cap = static_cast<Wide>(std::numeric_limits<std::int64_t>::max());
    Sequence identity;
    identity.order.resize(static_cast<std::size_t>(job_.parts.count()));
    for (std::size_t i = 0; i < identity.order.size(); ++i) {
        // The part's number, not its index, since canonicalForm looks parts up by number.
        identity.order[i] = job_.parts[i].partNo;
    }
    Sequence types;
    canonicalForm(identity, types);
    std::map<std::int32_t, std::int64_t> perType;
    for (std::int32_t t : types.order)
        ++perType[t];
    // The multinomial coefficient as a product of binomials C(m, c), each built exactly.
    Wide total = 1;
    std::int64_t m = 0;
    for (const auto& [type, copies] : perType) {
        Wide binomial = 1;
        for (std::int64_t t = 1; t <= copies; ++t) {
            ++m;
            // Multiplying before dividing keeps this exact: after step t the value is a whole
            // binomial. Both factors are below 2^63, so the product fits in 128 bits, and as the
            // value never shrinks with t, passing the cap early settles the answer.
            binomial = binomial * static_cast<Wide>(m) / static_cast<Wide>(t);
            if (binomial > cap) return std::numeric_limits<std::int64_t>::max();
        }
        total = total * binomial;
        if (total > cap) return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(total);
}

// The chance of i + 1 exchanges is weighted n - i. For n = 3 the sum is 6 and the running totals
// are 1/2, 5/6 and 1, so x = 0.6 gives 2.
std::int32_t NeighbourMaker::swapCount(std::int32_t n) {
    std::int64_t sum = 0;
    for (std::int64_t k = 1; k <= n; ++k)
        sum += k;
    const double x = rand.draw() * (1.0 / 32767);
    double total = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        total += static_cast<double>(n - i) / static_cast<double>(sum);
        if (total > x) return i + 1;
    }
    // Reached when rounding or the largest draw leaves x at or above the final total.
    return n;
}

// The sequence must not be empty, as the draws are taken modulo its length. Both draws may hit the
// same place, and the exchange then changes nothing.
void NeighbourMaker::randomSwap(Sequence& sequence) {
    const std::int32_t c = sequence.count();
    const std::int32_t i = rand.draw() % c;
    const std::int32_t j = rand.draw() % c;
    std::swap(sequence.order[static_cast<std::size_t>(i)],
              sequence.order[static_cast<std::size_t>(j)]);
}

std::int32_t NeighbourMaker::makeNeighbours(Sequence current, std::vector<Sequence>& out,
                                            std::int32_t n, const VisitedList& visited) {
    static const std::vector<Sequence> none;
    return makeNeighbours(std::move(current), out, n, visited, none);
}

std::int32_t NeighbourMaker::makeNeighbours(Sequence current, std::vector<Sequence>& out,
                                            std::int32_t n, const VisitedList& visited,
                                            const std::vector<Sequence>& alsoVisited) {
    if (out.size() < static_cast<std::size_t>(n)) out.resize(static_cast<std::size_t>(n));
    const std::int64_t distinct = distinctOrderCount();
    // A plain sum, so a form present in both lists would count twice and end the making too early.
    const std::int64_t taken =
        static_cast<std::int64_t>(visited.count()) + static_cast<std::int64_t>(alsoVisited.size());
    const auto takenBefore = [&alsoVisited](const Sequence& form) {
        for (const Sequence& other : alsoVisited) {
            if (other.equals(form)) return true;
        }
        return false;
    };
    std::vector<Sequence> accepted;  // canonical forms of out[0 .. k-1]
    Sequence form;
    for (std::int32_t k = 0; k < n; ++k) {
        // The visited orders and those accepted so far are all distinct: when they are all the
        // orders there are, no new one can be found.
        if (taken + static_cast<std::int64_t>(k) >= distinct) return k;
        // Copied once for each neighbour, outside the retry loop: a rejected candidate is shuffled
        // further instead of starting again from `current`, so it can wander beyond orders already
        // tried nearby.
        Sequence candidate = current;
        for (;;) {
            const std::int32_t swaps = swapCount(job_.partCount);
            for (std::int32_t s = 0; s < swaps; ++s)
                randomSwap(candidate);
            canonicalForm(candidate, form);
            // `current` itself is kept out only by being in one of these lists, since exchanges
            // can cancel out or swap parts of one type.
            if (visited.contains(form) || takenBefore(form)) continue;
            bool repeated = false;
            for (const Sequence& earlier : accepted) {
                if (earlier.equals(form)) {
                    repeated = true;
                    break;
                }
            }
            if (repeated) continue;
            break;
        }
        // The order keeps its real part numbers for laying out; only the form is kept for
        // comparing.
        out[static_cast<std::size_t>(k)] = candidate;
        accepted.push_back(form);
    }
    return n;
}

}  // namespace sheetnest
