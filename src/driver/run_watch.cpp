/*
 * Publishes a run's state through two optional files: a progress file that gains one JSON line per
 * report, and a snapshot file replaced by the latest layout. The listeners fill the shared
 * figures_, write the snapshot first and then the progress line, so the line's layout count
 * already includes it. An empty path turns that output off, and a failed write empties the path
 * after one warning, so later calls skip it.
 */
#include "driver/run_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "geometry/diagnostics.hpp"
#include "output/json_text.hpp"
#include "output/layout_drawing.hpp"

namespace sheetnest {

RunWatch::RunWatch(std::string progressPath, std::string snapshotPath, RunInfo info)
    : progress_(std::move(progressPath)),
      snapshot_(std::move(snapshotPath)),
      info_(std::move(info)) {}

void RunWatch::tell(const WatchFigures& figures, bool force) {
    if (progress_.empty()) return;
    const double now = clock_.elapsedSeconds();
    // An unforced report is dropped when the length is unchanged and the last line is under 0.2 s
    // old; a new length goes out at once, and a negative toldAt_ holds nothing back.
    if (!force && figures.length == toldLength_ && toldAt_ >= 0 && now - toldAt_ < 0.2) return;
    append(figures, false);
}

void RunWatch::finish(const WatchFigures& figures) {
    if (!progress_.empty()) append(figures, true);
}

void RunWatch::append(const WatchFigures& figures, bool finished) {
    toldAt_ = clock_.elapsedSeconds();
    toldLength_ = figures.length;
    std::string line = "{\"elapsed\": ";
    appendJsonNumber(line, std::round(toldAt_ * 1000) / 1000);
    line += ", \"remaining\": ";
    if (figures.remaining) {
        // A run past its budget shows 0, not a negative time; 1.23456 s is rounded to 1.235.
        appendJsonNumber(line, std::round(std::max(*figures.remaining, 0.0) * 1000) / 1000);
    } else {
        line += "null";
    }
    line += ", \"length\": ";
    appendJsonNumber(line, figures.length);
    line += ", \"efficiency\": ";
    appendJsonNumber(line, figures.efficiency);
    line += ", \"sheets\": " + std::to_string(figures.sheets);
    if (figures.iteration >= 0) {
        line += ", \"iteration\": " + std::to_string(figures.iteration);
        line += ", \"iterations\": " + std::to_string(figures.iterations);
    }
    line += ", \"layouts\": " + std::to_string(layouts_);
    line += finished ? ", \"finished\": true}\n" : ", \"finished\": false}\n";
    // One write of a whole line to a file opened for appending: a reader sees whole lines only.
    const int fd = ::open(progress_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const ssize_t written = ::write(fd, line.data(), line.size());
        // A short write sets no errno, so it is reported as a full disk. The error is taken before
        // close(), which could overwrite errno.
        if (written != static_cast<ssize_t>(line.size())) error = written < 0 ? errno : ENOSPC;
        ::close(fd);
    }
    if (error != 0) {
        // The progress is a courtesy: the run goes on without it, once told.
        warn(Msg::ProgressWriteFailed, {progress_, std::strerror(error)});
        progress_.clear();
    }
}

void RunWatch::layout(const PlacementRecord& record) {
    if (snapshot_.empty()) return;
    RunInfo info = info_;
    info.seconds = clock_.elapsedSeconds();
    try {
        writeFileReplacing(snapshot_, resultJson(record, info), Msg::SnapshotWriteFailed);
    } catch (const Error& e) {
        // Only a view of the run under way: the run goes on and writes its result, once told.
        warn(e.message());
        snapshot_.clear();
        return;
    }
    // A failed snapshot returns before this, so the count is of layouts really written.
    ++layouts_;
}

std::function<void(double, double, const PlacementRecord*)> RunWatch::stripListener(
    double budgetSeconds, const Stopwatch& clock) {
    // The returned function keeps `this` and a reference to `clock`, so both must outlive it.
    return
        [this, budgetSeconds, &clock](double used, double efficiency, const PlacementRecord* best) {
            // Without a new layout, the sheet count of the last one stands.
            if (best != nullptr) {
                figures_.sheets = best->result.sheets;
                layout(*best);
            }
            figures_.length = used;
            figures_.efficiency = efficiency;
            if (budgetSeconds > 0) figures_.remaining = budgetSeconds - clock.elapsedSeconds();
            tell(figures_, best != nullptr);
        };
}

std::function<void(const SearchProgress&)> RunWatch::orderListener(
    std::function<void(const SearchProgress&)> next,
    std::function<PlacementRecord(const std::vector<std::int32_t>&)> layOut,
    const Stopwatch& clock) {
    double shown = -1.0;  // the efficiency of the layout last shown
    return [this, next, layOut, &clock, shown](const SearchProgress& p) mutable {
        if (next) next(p);
        figures_.length = p.bestLength;
        figures_.efficiency = p.best.efficiency;
        figures_.sheets = p.best.sheets;
        figures_.iteration = p.iteration;
        figures_.iterations = p.iterations;
        // The time per iteration so far times the iterations to come.
        const double elapsed = clock.elapsedSeconds();
        // 12 s spent on 4 of 10 iterations give 3 s each and 18 s for the six to come.
        figures_.remaining =
            p.iteration > 0 ? elapsed / p.iteration * (p.iterations - p.iteration) : 0.0;
        // An unchanged efficiency is taken as the same layout, which spares laying the order out
        // again.
        const bool fresh = p.order != nullptr && p.best.efficiency != shown;
        if (fresh && wantsLayouts()) {
            shown = p.best.efficiency;
            layout(layOut(*p.order));
        }
        tell(figures_, fresh);
    };
}

// The final record overwrites the figures the listeners left; the iteration fields stay as they
// were, so the last line of an order search still carries them.
void RunWatch::written(const PlacementRecord& record) {
    if (!active()) return;
    layout(record);
    figures_.length = record.usedLength;
    figures_.efficiency = record.result.efficiency;
    figures_.sheets = record.result.sheets;
    figures_.remaining = 0.0;
    finish(figures_);
}

}  // namespace sheetnest
