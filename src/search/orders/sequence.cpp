#include "search/orders/sequence.hpp"

namespace sheetnest {

void Sequence::assign(const std::int32_t* values, std::int32_t n, double e) {
    order.assign(values, values + (n > 0 ? n : 0));
    efficiency = e;
}

std::string VisitedList::keyOf(const Sequence& sequence) {
    return std::string(reinterpret_cast<const char*>(sequence.order.data()),
                       sequence.order.size() * sizeof(std::int32_t));
}

void VisitedList::insertSorted(const Sequence& sequence) {
    // A multimap puts a new element after those with an equal key: ties stay in insertion order.
    ordered_.emplace(sequence.efficiency, sequence);
    keys_.insert(keyOf(sequence));
}

bool VisitedList::contains(const Sequence& sequence) const {
    return keys_.count(keyOf(sequence)) != 0;
}

}  // namespace sheetnest
