/*
 * Lays out an order on a side thread started from the progress callback and hands the record over
 * in take(), which joins that thread before it reads what the thread wrote. The object has to
 * outlive the callback it returns.
 */
#include "driver/record_ahead.hpp"

#include <utility>

namespace sheetnest {

RecordAhead::~RecordAhead() {
    if (thread_.joinable()) thread_.join();
}

std::function<void(const SearchProgress&)> RecordAhead::listener(
    std::function<void(const SearchProgress&)> next) {
    return [this, next = std::move(next)](const SearchProgress& p) {
        if (next) next(p);
        if (!p.finished && p.order != nullptr && p.iteration == p.iterations - 1 &&
            !thread_.joinable()) {
            start(*p.order);
        }
    };
}

void RecordAhead::start(const std::vector<std::int32_t>& order) {
    order_ = order;
    thread_ = std::thread([this] {
        try {
            SheetSequenceEvaluator layout(job_, stock_);
            layout.evaluate(order_, &record_);
        } catch (...) {
            error_ = std::current_exception();
        }
    });
}

PlacementRecord RecordAhead::take(const std::vector<std::int32_t>& order,
                                  SheetSequenceEvaluator& layout) {
    if (thread_.joinable()) thread_.join();
    // A failure on the side thread is not rethrown: like a changed order or a thread never
    // started, it leads to a fresh layout here, whose own exceptions reach the caller.
    if (!error_ && !order_.empty() && order_ == order) return std::move(record_);
    PlacementRecord record;
    layout.evaluate(order, &record);
    return record;
}

}  // namespace sheetnest
