// What a program that runs sheetnest (the web app) watches while a search runs, only when asked:
// a progress file of one JSON line per report (elapsed and remaining seconds, the best layout's
// used length, efficiency and sheets), and a snapshot file that always holds the best layout so
// far, as the result JSON, replaced whole at each improvement. Neither touches the log, the
// console or the drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform.hpp"
#include "output/json_writer.hpp"
#include "placement/placement_record.hpp"
#include "search/orders/search_loop.hpp"

namespace sheetnest {

struct WatchFigures {
    double length = 0.0;      // used length of the best layout
    double efficiency = 0.0;  // as a fraction
    std::int32_t sheets = 0;
    std::optional<double> remaining;  // seconds; unset when not known
    std::int32_t iteration = -1;      // of the order search; -1 = not that search
    std::int32_t iterations = -1;
};

class RunWatch {
  public:
    // "" leaves that file out; `info` describes the run in every snapshot.
    RunWatch(std::string progressPath, std::string snapshotPath, RunInfo info);

    bool active() const { return !progress_.empty() || !snapshot_.empty(); }
    bool wantsLayouts() const { return !snapshot_.empty(); }

    // Appends a progress line, at most every 0.2 s unless the length changed or `force`.
    void tell(const WatchFigures& figures, bool force = false);
    // Replaces the snapshot with `record` (the new best layout).
    void layout(const PlacementRecord& record);
    // The last line, with "finished": true.
    void finish(const WatchFigures& figures);

    // The listener of runStripSearch (StripRunSettings::watch) for a time budget of
    // `budgetSeconds` (0 = none) counted on `clock`.
    std::function<void(double, double, const PlacementRecord*)> stripListener(
        double budgetSeconds, const Stopwatch& clock);
    // The order search's progress listener; `next` (may be empty) is told too, and `layOut` makes
    // the record of the best order when a snapshot is wanted.
    std::function<void(const SearchProgress&)> orderListener(
        std::function<void(const SearchProgress&)> next,
        std::function<PlacementRecord(const std::vector<std::int32_t>&)> layOut,
        const Stopwatch& clock);
    // The layout written: the last snapshot and the last line.
    void written(const PlacementRecord& record);

  private:
    void append(const WatchFigures& figures, bool finished);

    std::string progress_;
    std::string snapshot_;
    RunInfo info_;
    Stopwatch clock_;
    double toldAt_ = -1.0;
    double toldLength_ = -1.0;
    std::int32_t layouts_ = 0;
    WatchFigures figures_;
};

}  // namespace sheetnest
