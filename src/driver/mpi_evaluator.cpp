#include "driver/mpi_evaluator.hpp"

#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/run_trace.hpp"
#include "placement/sheet_sequence.hpp"

namespace sheetnest {

namespace {

// An order to lay out: its task number in two ints (low, high), then the order.
constexpr int kTaskTag = 21;
// The end of serving: a message of no values.
constexpr int kStopTag = 22;
// A result: the task number, efficiency, placed area, unplaced parts, sheets.
constexpr int kResultTag = 23;
constexpr int kResultValues = 5;
// An order no longer wanted: its task number in two ints. The process laying it out gives it up
// and answers with a result that is thrown away; one that has finished it already ignores this.
constexpr int kCancelTag = 24;

// Polls that find nothing before a nap; and the nap. A process with nothing to lay out would
// otherwise poll at full speed and take a core from one that lays out, on a machine with no cores
// to spare.
constexpr int kBusyPolls = 64;
constexpr auto kNap = std::chrono::microseconds(50);

void awaitCalmly(MPI_Request& request, MPI_Status& status) {
    int done = 0;
    for (int poll = 0;; ++poll) {
        MPI_Test(&request, &done, &status);
        if (done) return;
        if (poll >= kBusyPolls) std::this_thread::sleep_for(kNap);
    }
}

// A task number in two ints of a message, low 31 bits first.
void packTask(std::int64_t task, std::int32_t* out) {
    out[0] = static_cast<std::int32_t>(task & 0x7fffffff);
    out[1] = static_cast<std::int32_t>(task >> 31);
}

std::int64_t unpackTask(const std::int32_t* in) {
    return static_cast<std::int64_t>(in[0]) | (static_cast<std::int64_t>(in[1]) << 31);
}

void packResult(std::int64_t task, const EvaluationResult& r, double* out) {
    out[0] = static_cast<double>(task);
    out[1] = r.efficiency;
    out[2] = r.placedArea;
    out[3] = static_cast<double>(r.unplaced);
    out[4] = static_cast<double>(r.sheets);
}

EvaluationResult unpackResult(const double* in) {
    EvaluationResult r;
    r.efficiency = in[1];
    r.placedArea = in[2];
    r.unplaced = static_cast<std::int32_t>(in[3]);
    r.sheets = static_cast<std::int32_t>(in[4]);
    return r;
}

// The master's own share: orders laid out on a second thread, one at a time.
class LocalWorker {
  public:
    LocalWorker(const Job& job, const Stock& stock)
        : layout_(job, stock), thread_([this] { serve(); }) {
        layout_.setAbandon([this] { return cancel_.load(std::memory_order_relaxed) == running_; });
    }

    ~LocalWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    bool busy() const { return busy_; }
    std::int64_t task() const { return task_; }
    // The task being laid out is no longer wanted: it is given up as soon as it can be.
    void cancel(std::int64_t task) { cancel_.store(task, std::memory_order_relaxed); }

    void start(std::int64_t task, const std::vector<std::int32_t>& order) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = task;
            order_ = order;
            done_.store(false, std::memory_order_relaxed);
            busy_ = true;
            hasWork_ = true;
        }
        wake_.notify_one();
    }

    // The finished task and its result, once there is one; a failure of the layout is raised here.
    bool collect(std::int64_t& task, EvaluationResult& result) {
        if (!busy_ || !done_.load(std::memory_order_acquire)) return false;
        busy_ = false;
        if (error_) std::rethrow_exception(error_);
        task = task_;
        result = result_;
        return true;
    }

  private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || hasWork_; });
            if (stop_) return;
            hasWork_ = false;
            running_ = task_;
            lock.unlock();
            try {
                trace::mark("lay", running_, 0);
                result_ = layout_.evaluate(order_);
                trace::mark(layout_.abandoned() ? "gaveup" : "laid", running_, 0);
            } catch (...) {
                error_ = std::current_exception();
            }
            done_.store(true, std::memory_order_release);
            lock.lock();
        }
    }

    SheetSequenceEvaluator layout_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool hasWork_ = false;
    bool busy_ = false;  // read and written by the master's own thread only
    std::atomic<bool> done_{false};
    std::int64_t task_ = -1;
    std::int64_t running_ = -1;  // task_ as the serving thread read it
    std::atomic<std::int64_t> cancel_{-1};
    std::vector<std::int32_t> order_;
    EvaluationResult result_;
    std::exception_ptr error_;
    std::thread thread_;  // last: starts once the members it uses exist
};

}  // namespace

struct LayoutDispatch::State {
    State(const Job& job, const Stock& stock, std::int32_t processes)
        : size(processes),
          partCount(job.partCount),
          held(static_cast<std::size_t>(processes)),
          message(static_cast<std::size_t>(job.partCount) + 2),
          local(job, stock) {}

    // A batch asked for or handed ahead; its orders are tasks first .. first + count - 1.
    struct Batch {
        std::int64_t first = 0;
        std::int32_t count = 0;
        std::vector<std::vector<std::int32_t>> orders;
        std::vector<EvaluationResult> results;
        std::vector<bool> finished;
        std::int32_t done = 0;
    };

    std::int32_t size;
    std::int32_t partCount;
    std::deque<Batch> batches;  // the batch asked for (or next to be) first
    std::int64_t nextTask = 0;  // the number of the next task made
    std::int64_t nextOut = 0;   // the next task to hand out; those before it are out or dropped
    // By process: the tasks it holds, the one it lays out first, then one waiting behind it
    // (-1 for none), and whether it was told to give each up. With an order waiting, a process
    // starts its next as soon as it is done, without waiting for this thread to answer.
    struct Held {
        std::int64_t task[2] = {-1, -1};
        bool told[2] = {false, false};
    };
    std::vector<Held> held;
    std::int32_t cancelMessage[2] = {0, 0};
    std::vector<std::int32_t> message;
    LocalWorker local;
    bool finished = false;
    // The search's best while the first batch is asked for: a result of that batch beating it
    // means the batches after it are dropped.
    EvaluationResult assumed;
    bool assuming = false;
    // The search's listener to the results of the batch asked for, told while it is asked for.
    std::function<void(std::int32_t, const EvaluationResult&)> listener;
    bool asking = false;
    bool telling = false;  // within the listener: batches handed ahead are only queued

    void tell(std::int32_t k, const EvaluationResult& result) {
        if (!listener || !asking) return;
        telling = true;
        listener(k, result);
        telling = false;
    }

    void enqueue(const std::vector<Sequence>& orders, std::int32_t count) {
        trace::mark("made", nextTask, count);
        Batch& b = batches.emplace_back();
        b.first = nextTask;
        b.count = count;
        b.orders.reserve(static_cast<std::size_t>(count));
        for (std::int32_t k = 0; k < count; ++k)
            b.orders.push_back(orders[static_cast<std::size_t>(k)].order);
        b.results.resize(static_cast<std::size_t>(count));
        b.finished.assign(static_cast<std::size_t>(count), false);
        nextTask += count;
    }

    void drop() {
        trace::mark("drop", nextTask);
        batches.clear();
        nextOut = nextTask;
        assuming = false;
        cancelForgotten();
    }

    // Every process laying out a task of a forgotten batch is told to give it up.
    void cancelForgotten() {
        for (std::int32_t q = 1; q < size; ++q) {
            Held& h = held[static_cast<std::size_t>(q)];
            for (int slot = 0; slot < 2; ++slot) {
                const std::int64_t t = h.task[slot];
                if (t < 0 || h.told[slot] || batchOf(t) != nullptr) continue;
                packTask(t, cancelMessage);
                MPI_Send(cancelMessage, 2, MPI_INT, q, kCancelTag, MPI_COMM_WORLD);
                h.told[slot] = true;
                trace::mark("cancel", t, q);
            }
        }
        if (local.busy() && batchOf(local.task()) == nullptr) {
            local.cancel(local.task());
            trace::mark("cancel", local.task(), 0);
        }
    }

    // The batches after the first, forgotten: their tasks out are given up, their results
    // thrown away.
    void dropAfterFirst() {
        trace::mark("forget", nextTask);
        assuming = false;
        if (batches.size() > 1) batches.erase(batches.begin() + 1, batches.end());
        cancelForgotten();
    }

    void assume(const EvaluationResult& best) {
        if (batches.empty()) return;
        assumed = best;
        assuming = true;
        const Batch& b = batches.front();
        for (std::int32_t k = 0; k < b.count; ++k) {
            if (b.finished[static_cast<std::size_t>(k)] &&
                betterResult(b.results[static_cast<std::size_t>(k)], assumed)) {
                dropAfterFirst();
                return;
            }
        }
    }

    // Whether the next task to hand out is of a batch after the first.
    bool aheadLeft() {
        while (nextOut < nextTask && batchOf(nextOut) == nullptr)
            ++nextOut;
        return nextOut < nextTask && !batches.empty() &&
               nextOut >= batches.front().first + batches.front().count;
    }

    // The next task to hand out, past those of forgotten batches; false when none is left.
    bool nextToHandOut(std::int64_t& task) {
        while (nextOut < nextTask && batchOf(nextOut) == nullptr)
            ++nextOut;
        if (nextOut >= nextTask) return false;
        task = nextOut++;
        return true;
    }

    Batch* batchOf(std::int64_t task) {
        for (Batch& b : batches) {
            if (task >= b.first && task < b.first + b.count) return &b;
        }
        return nullptr;
    }

    // A result whose batch was dropped finds none and is forgotten.
    void store(std::int64_t task, const EvaluationResult& result) {
        Batch* b = batchOf(task);
        if (b == nullptr) {
            trace::mark("stale", task);
            return;
        }
        trace::mark("took", task);
        b->results[static_cast<std::size_t>(task - b->first)] = result;
        b->finished[static_cast<std::size_t>(task - b->first)] = true;
        ++b->done;
        if (b != &batches.front()) return;
        if (assuming && betterResult(result, assumed)) dropAfterFirst();
        tell(static_cast<std::int32_t>(task - b->first), result);
    }

    const std::vector<std::int32_t>& orderOf(std::int64_t task) {
        Batch* b = batchOf(task);
        return b->orders[static_cast<std::size_t>(task - b->first)];
    }

    // Takes the results that have come and hands out orders to the processes that are free;
    // says whether anything happened.
    bool step() {
        bool moved = false;
        int flag = 0;
        MPI_Status status;
        double in[kResultValues];
        for (;;) {
            MPI_Iprobe(MPI_ANY_SOURCE, kResultTag, MPI_COMM_WORLD, &flag, &status);
            if (!flag) break;
            MPI_Recv(in, kResultValues, MPI_DOUBLE, status.MPI_SOURCE, kResultTag, MPI_COMM_WORLD,
                     MPI_STATUS_IGNORE);
            // A process answers for its tasks in the order it got them.
            Held& h = held[static_cast<std::size_t>(status.MPI_SOURCE)];
            h.task[0] = h.task[1];
            h.told[0] = h.told[1];
            h.task[1] = -1;
            h.told[1] = false;
            store(static_cast<std::int64_t>(in[0]), unpackResult(in));
            moved = true;
        }
        std::int64_t task = 0;
        EvaluationResult result;
        if (local.collect(task, result)) {
            store(task, result);
            moved = true;
        }
        // First an order for every process that has none; then one to wait behind it, for every
        // process, but only of a batch made ahead: the orders of the batch asked for go to
        // processes that start them at once.
        for (int slot = 0; slot < 2; ++slot) {
            for (std::int32_t q = 1; q < size; ++q) {
                Held& h = held[static_cast<std::size_t>(q)];
                if (h.task[slot] >= 0 || (slot == 1 && h.task[0] < 0)) continue;
                if (slot == 1 && !aheadLeft()) break;
                std::int64_t t = 0;
                if (!nextToHandOut(t)) break;
                const std::vector<std::int32_t>& order = orderOf(t);
                packTask(t, message.data());
                std::copy(order.begin(), order.end(), message.begin() + 2);
                MPI_Send(message.data(), static_cast<int>(message.size()), MPI_INT, q, kTaskTag,
                         MPI_COMM_WORLD);
                h.task[slot] = t;
                h.told[slot] = false;
                trace::mark("hand", t, q);
                moved = true;
            }
        }
        std::int64_t t = 0;
        if (!local.busy() && nextToHandOut(t)) {
            trace::mark("hand", t, 0);
            local.start(t, orderOf(t));
            moved = true;
        }
        return moved;
    }

    template <typename Done>
    void runUntil(Done done) {
        int idle = 0;
        while (!done()) {
            if (step()) {
                idle = 0;
            } else if (++idle > kBusyPolls) {
                std::this_thread::sleep_for(kNap);
            }
        }
    }

    bool sameOrders(const Batch& b, const std::vector<Sequence>& orders, std::int32_t count) {
        if (b.count != count) return false;
        for (std::int32_t k = 0; k < count; ++k) {
            if (b.orders[static_cast<std::size_t>(k)] != orders[static_cast<std::size_t>(k)].order)
                return false;
        }
        return true;
    }

    std::int32_t evaluate(const std::vector<Sequence>& orders, std::int32_t count,
                          std::vector<EvaluationResult>& results) {
        if (batches.empty() || !sameOrders(batches.front(), orders, count)) {
            drop();
            enqueue(orders, count);
        }
        trace::mark("ask", batches.front().first, count);
        asking = true;
        // The results in before the batch was asked for, first; the listener may queue batches
        // after it, the first stays.
        for (std::int32_t k = 0; k < batches.front().count; ++k) {
            if (batches.front().finished[static_cast<std::size_t>(k)])
                tell(k, batches.front().results[static_cast<std::size_t>(k)]);
        }
        runUntil([this] { return batches.front().done == batches.front().count; });
        asking = false;
        assuming = false;
        trace::mark("asked", batches.front().first, count);
        Batch& b = batches.front();
        if (results.size() < static_cast<std::size_t>(count))
            results.resize(static_cast<std::size_t>(count));
        std::copy(b.results.begin(), b.results.end(), results.begin());
        batches.pop_front();
        return count;
    }

    void finish() {
        if (finished) return;
        finished = true;
        drop();
        runUntil([this] {
            if (local.busy()) return false;
            for (std::int32_t q = 1; q < size; ++q) {
                if (held[static_cast<std::size_t>(q)].task[0] >= 0) return false;
            }
            return true;
        });
        for (std::int32_t q = 1; q < size; ++q)
            MPI_Send(nullptr, 0, MPI_INT, q, kStopTag, MPI_COMM_WORLD);
    }
};

LayoutDispatch::LayoutDispatch(const Job& job, const Stock& stock, std::int32_t size)
    : state_(std::make_shared<State>(job, stock, size)) {}

LayoutDispatch::~LayoutDispatch() = default;

Evaluator LayoutDispatch::evaluator(std::int32_t batchRows) {
    Evaluator e;
    State* s = state_.get();
    e.evaluate = [s](const std::vector<Sequence>& batch, std::int32_t count,
                     std::vector<EvaluationResult>& results) {
        return s->evaluate(batch, count, results);
    };
    // Enough batches ahead that every process has an order while the search judges one batch.
    e.aheadBatches = 2 + (s->size - 1) / (batchRows > 0 ? batchRows : 1);
    e.ahead = [s](const std::vector<Sequence>& batch, std::int32_t count) {
        s->enqueue(batch, count);
        if (!s->telling) s->step();
    };
    e.dropAhead = [s] { s->drop(); };
    e.assume = [s](const EvaluationResult& best) { s->assume(best); };
    e.listen = [s](std::function<void(std::int32_t, const EvaluationResult&)> listener) {
        s->listener = std::move(listener);
    };
    e.forgetAhead = [s] { s->dropAfterFirst(); };
    return e;
}

void LayoutDispatch::finish() {
    state_->finish();
}

void serveLayouts(const Job& job, const Stock& stock) {
    SheetSequenceEvaluator layout(job, stock);
    std::vector<std::int32_t> message(static_cast<std::size_t>(job.partCount) + 2);
    std::vector<std::int32_t> order(static_cast<std::size_t>(job.partCount));
    double result[kResultValues];
    std::int64_t task = -1;
    // The last tasks the master told this process to give up: the one it lays out, one waiting
    // behind it, or one finished already. A process holds two tasks at most, so a few suffice.
    constexpr std::size_t kTold = 8;
    std::int64_t told[kTold];
    std::fill(told, told + kTold, -1);
    std::size_t nextTold = 0;
    const auto isTold = [&told](std::int64_t t) {
        return std::find(told, told + kTold, t) != told + kTold;
    };
    // Between parts: whether the master has since told this process to give the task up.
    layout.setAbandon([&] {
        for (;;) {
            int flag = 0;
            MPI_Iprobe(0, kCancelTag, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
            if (!flag) break;
            std::int32_t notice[2];
            MPI_Recv(notice, 2, MPI_INT, 0, kCancelTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            told[nextTold] = unpackTask(notice);
            nextTold = (nextTold + 1) % kTold;
        }
        return isTold(task);
    });
    for (;;) {
        MPI_Request request = MPI_REQUEST_NULL;
        MPI_Status status;
        MPI_Irecv(message.data(), static_cast<int>(message.size()), MPI_INT, 0, MPI_ANY_TAG,
                  MPI_COMM_WORLD, &request);
        awaitCalmly(request, status);
        if (status.MPI_TAG == kStopTag) return;
        if (status.MPI_TAG == kCancelTag) continue;  // of a task finished already (none waits)
        task = unpackTask(message.data());
        std::copy(message.begin() + 2, message.end(), order.begin());
        trace::mark("lay", task);
        packResult(task, layout.evaluate(order), result);
        trace::mark(layout.abandoned() ? "gaveup" : "laid", task);
        MPI_Send(result, kResultValues, MPI_DOUBLE, 0, kResultTag, MPI_COMM_WORLD);
    }
}

SearchOutcome searchOverProcesses(const Job& job, const Stock& stock,
                                  const SearchSettings& settings, const Reporter& report,
                                  std::int32_t rank, std::int32_t size,
                                  const SearchListeners& listeners) {
    if (rank != 0) {
        serveLayouts(job, stock);
        return {};
    }
    if (size == 1) {
        Evaluator evaluator = inProcessEvaluator(job, stock);
        if (trace::on()) {
            // Each order's own time, for the accounts of what more processes could reach.
            auto layout = std::make_shared<SheetSequenceEvaluator>(job, stock);
            auto counter = std::make_shared<std::int64_t>(0);
            evaluator.evaluate = [layout, counter](const std::vector<Sequence>& batch,
                                                   std::int32_t count,
                                                   std::vector<EvaluationResult>& results) {
                if (results.size() < static_cast<std::size_t>(count))
                    results.resize(static_cast<std::size_t>(count));
                trace::mark("ask", *counter, count);
                for (std::int32_t k = 0; k < count; ++k) {
                    trace::mark("lay", *counter, 0);
                    const EvaluationResult r =
                        layout->evaluate(batch[static_cast<std::size_t>(k)].order);
                    results[static_cast<std::size_t>(k)] = r;
                    trace::mark("laid", *counter, 0);
                    // The result as the search ranks it: placed area, sheets, efficiency.
                    trace::mark("rank", std::llround(r.placedArea * 1e6),
                                std::llround(r.efficiency * 1e15));
                    trace::mark("sheets", r.sheets);
                    ++*counter;
                }
                trace::mark("asked", *counter - count, count);
                return count;
            };
        }
        return runSearch(job, settings, evaluator, report, true, listeners);
    }
    LayoutDispatch dispatch(job, stock, size);
    Evaluator evaluator = dispatch.evaluator(settings.neighbours);
    SearchOutcome outcome = runSearch(job, settings, evaluator, report, true, listeners);
    dispatch.finish();
    return outcome;
}

}  // namespace sheetnest
