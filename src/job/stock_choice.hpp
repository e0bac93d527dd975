// The stocks a job over several sheet sizes may be laid out on: the stock as given, then the
// stock without its smallest sheets, without the two smallest sizes, and so on. Remnants too
// short or too narrow for the parts take few of them at a low efficiency, and sheets laid out
// in turn cannot pass one over, so a layout on fewer sizes may use less material.
#pragma once

#include <cstddef>
#include <vector>

#include "job/stock.hpp"

namespace sheetnest {

// Of a stock of many sizes, no more than this many of the smallest are left out in turn: each
// choice costs a grid layout of the whole job.
inline constexpr std::size_t kMostDroppedSizes = 7;

// `stock` first, then for each of its distinct sheet sizes but the largest, from the smallest
// area up (at most kMostDroppedSizes of them), the stock without every sheet of that area or
// less, each in the stock's order. Just `stock` when it has one size.
std::vector<Stock> stockChoices(const Stock& stock);

}  // namespace sheetnest
