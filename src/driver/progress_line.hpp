// The progress of a long run on one line of standard error, rewritten in place a few times a
// second: elapsed time, iteration (order search) or phase (strip search), best length and
// efficiency, and the time left.
// It never reaches the log. Console report lines are written with the line out of their way, so
// the two never run together.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "driver/platform.hpp"
#include "driver/strip_run.hpp"
#include "search/orders/search_loop.hpp"

namespace sheetnest {

// "M:SS", or "H:MM:SS" from an hour on; whole seconds, rounded down.
std::string clockText(double seconds);

// The text of the line `now` seconds into the search. `told` is the last progress the search
// told, `toldAt` seconds into it, or null before the first. The time left is the time per
// iteration so far times the iterations still to come, counting down from `toldAt`.
std::string progressText(const SearchProgress* told, double toldAt, double now);
// The same for the strip search: its phase, the figures of the best layout of all, and the time
// left of the budget (with a move budget, the time per move so far times the moves to come).
std::string progressText(const StripProgress* told, double toldAt, double now);

// The columns `text` (in the report encoding) takes on a terminal, and `text` cut to at most
// `columns` of them, never inside a character.
std::size_t displayColumns(const std::string& text);
std::string cutToColumns(const std::string& text, std::size_t columns);

class ProgressLine {
  public:
    // Starts the ticker, which draws the line on `out` every `interval` seconds; `strip` for the
    // strip search's line.
    ProgressLine(std::FILE* out, double interval, bool strip = false);
    // Stops the ticker; the line is erased unless finish() ended it.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(const SearchProgress& progress);
    void update(const StripProgress& progress);
    // Runs `print`, which writes whole lines to the console, with the line erased first; the
    // next tick draws it again below them.
    void aside(const std::function<void()>& print);
    // Stops the ticker and leaves the last figures on a line of their own.
    void finish();

  private:
    void tick();
    void stopTicker();
    void drawLocked();
    void eraseLocked();

    std::FILE* out_;
    double interval_;
    Stopwatch clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool finished_ = false;
    enum class Told { Nothing, Orders, Strip };
    Told told_ = Told::Nothing;
    bool strip_ = false;  // a strip search's line, before its first news too
    SearchProgress last_;
    StripProgress lastStrip_;
    double toldAt_ = 0.0;
    std::size_t shownWidth_ = 0;  // characters of the line now on the screen, 0 when none
    std::size_t widthLimit_ = 0;  // the terminal's columns less one; 0 when not known
    std::thread ticker_;
};

}  // namespace sheetnest
