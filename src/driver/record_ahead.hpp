// The best layout's record laid out aside while the order search's last iteration runs. The
// search seldom moves in its last iteration, so the record of the order it ends with is then
// ready when it ends, instead of being laid out after it while every other process waits.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/placement_record.hpp"
#include "placement/sheet_sequence.hpp"
#include "search/orders/search_loop.hpp"

namespace sheetnest {

class RecordAhead {
  public:
    RecordAhead(const Job& job, const Stock& stock) : job_(job), stock_(stock) {}
    ~RecordAhead();
    RecordAhead(const RecordAhead&) = delete;
    RecordAhead& operator=(const RecordAhead&) = delete;

    // `next` (may be empty), and besides: once the last iteration is to come, the best order so
    // far is laid out on a thread of its own, on an evaluator of its own.
    std::function<void(const SearchProgress&)> listener(
        std::function<void(const SearchProgress&)> next);

    // The record of `order`: the one laid out aside when it is of this order, otherwise laid
    // out now with `layout`.
    PlacementRecord take(const std::vector<std::int32_t>& order, SheetSequenceEvaluator& layout);

  private:
    void start(const std::vector<std::int32_t>& order);

    const Job& job_;
    Stock stock_;
    std::vector<std::int32_t> order_;
    PlacementRecord record_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace sheetnest
