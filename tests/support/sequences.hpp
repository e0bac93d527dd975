// Placement orders for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "search/orders/sequence.hpp"

namespace sheetnest::testing {

// Hands over the vector's buffer with its size narrowed to 32 bits; the efficiency is the caller's
// figure, not computed.
inline Sequence sequenceOf(const std::vector<std::int32_t>& order, double efficiency = 0) {
    Sequence s;
    s.assign(order.data(), static_cast<std::int32_t>(order.size()), efficiency);
    return s;
}

}  // namespace sheetnest::testing
