// The order search's layouts spread over the MPI processes.
//
// The master hands out one order at a time to each process that is free, and behind it one of a
// batch handed ahead (Evaluator::ahead) that the process starts as soon as it is done, and gathers
// the results; it lays out orders itself on a second thread, so its own thread stays free to
// answer the others at once. A process that finishes early takes the next order, of the batch
// being asked for or of one handed ahead, so no process waits for the slowest of a batch while
// orders are left. Orders of batches forgotten are given up part way by the processes that hold
// them. Which process lays out which order changes from run to run; the results do not, since a
// layout depends on its order alone.
#pragma once

#include <cstdint>
#include <memory>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "search/orders/evaluator.hpp"
#include "search/orders/search_loop.hpp"

namespace sheetnest {

// On the master of `size` processes (size 2 or more).
class LayoutDispatch {
  public:
    LayoutDispatch(const Job& job, const Stock& stock, std::int32_t size);
    ~LayoutDispatch();
    LayoutDispatch(const LayoutDispatch&) = delete;
    LayoutDispatch& operator=(const LayoutDispatch&) = delete;

    // The search's evaluator, for batches of up to `batchRows` orders; it lives as long as this
    // dispatch.
    Evaluator evaluator(std::int32_t batchRows);
    // Waits for the orders still out, then tells every other process to stop serving.
    void finish();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// On every other process: lays out the orders the master sends until it says stop.
void serveLayouts(const Job& job, const Stock& stock);

// The order search on every process of `size`: the master searches and hands out the layouts
// (one process lays them out itself), the others serve them. The outcome is the master's.
SearchOutcome searchOverProcesses(const Job& job, const Stock& stock,
                                  const SearchSettings& settings, const Reporter& report,
                                  std::int32_t rank, std::int32_t size,
                                  const SearchListeners& listeners = {});

}  // namespace sheetnest
