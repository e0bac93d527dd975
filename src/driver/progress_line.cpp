/*
 * Redraws one status line on a terminal from its own thread while the search reports its figures
 * from elsewhere. An update only stores the news and its time under the mutex; at each interval
 * the ticker turns the stored news into text, fits it to the terminal's columns and writes it
 * after a carriage return. Other console text goes through aside(), which holds the same mutex, so
 * it cannot mix with a redraw. Both finish() and the destructor stop the thread before they touch
 * the line.
 */
#include "driver/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "geometry/messages.hpp"
#include "geometry/number_format.hpp"

namespace sheetnest {

std::string clockText(double seconds) {
    // An estimate from a first slow iteration can be absurd; a million hours is where it stops.
    constexpr double kLongest = 3.6e9;
    // NaN and negative infinity become 0 and positive infinity becomes the cap, so the cast to an
    // integer below is always defined.
    const double clamped =
        std::isfinite(seconds) || seconds > 0 ? std::clamp(seconds, 0.0, kLongest) : 0.0;
    const auto total = static_cast<long long>(clamped);
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    char buffer[48];
    if (h > 0) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", h, m, s);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", m, s);
    }
    return buffer;
}

namespace {

std::string efficiencyText(double efficiency) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", efficiency * 100);
    return text;
}

}  // namespace

std::string progressText(const SearchProgress* told, double toldAt, double now) {
    const std::string gap = "  ";
    std::string text = clockText(now);
    if (told == nullptr) return text + gap + say(Msg::ProgressFirstOrder);
    text += gap + say(Msg::ProgressIteration, {told->iteration, told->iterations});
    text += gap + say(Msg::ProgressBest,
                      {formatG(told->bestLength), efficiencyText(told->best.efficiency)});
    if (told->best.sheets > 1) text += gap + say(Msg::ProgressSheets, {told->best.sheets});
    if (told->finished) return text + gap + say(Msg::ProgressDone);
    if (told->iteration <= 0) return text + gap + say(Msg::ProgressLeftUnknown);
    const double perIteration = toldAt / told->iteration;
    // With 3 of 10 iterations told at 30 s and now at 32 s: 10 s each, 70 s for the seven to come,
    // less the 2 s since the news, so 68 s or "1:08". When the news is overdue this goes negative
    // and clockText() shows 0:00.
    const double left = perIteration * (told->iterations - told->iteration) - (now - toldAt);
    return text + gap + say(Msg::ProgressLeft, {clockText(left)});
}

std::string progressText(const StripProgress* told, double toldAt, double now) {
    const std::string gap = "  ";
    std::string text = clockText(now);
    if (told == nullptr || !told->laidOut) return text + gap + say(Msg::ProgressStripStart);
    text += gap + say(told->compressing ? Msg::ProgressCompressing : Msg::ProgressExploring);
    if (told->moves > 0) text += gap + say(Msg::ProgressMoves, {told->movesDone, told->moves});
    text += gap + say(Msg::ProgressBest, {formatG(told->length), efficiencyText(told->efficiency)});
    if (told->sheets > 1) text += gap + say(Msg::ProgressSheets, {told->sheets});
    if (told->finished) return text + gap + say(Msg::ProgressDone);
    // A time budget is counted down against the clock; only without one is the rate of moves used,
    // and that needs at least one move done.
    if (told->seconds > 0)
        return text + gap + say(Msg::ProgressLeft, {clockText(told->seconds - now)});
    if (told->movesDone <= 0) return text + gap + say(Msg::ProgressLeftUnknown);
    const double perMove = toldAt / static_cast<double>(told->movesDone);
    const double left =
        perMove * static_cast<double>(told->moves - told->movesDone) - (now - toldAt);
    return text + gap + say(Msg::ProgressLeft, {clockText(left)});
}

namespace {

// The bytes and columns of the character that starts at `at`.
std::pair<std::size_t, std::size_t> characterAt(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, 1};
    const std::size_t left = text.size() - at;
    // A byte from 0x80 on leads a two-byte GBK character, taken as two columns wide; the minimum
    // keeps a lead byte at the very end from carrying the scan past the text.
    if (reportEncoding() == Encoding::Gbk) return {std::min<std::size_t>(2, left), 2};
    std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    bytes = std::min(bytes, left);
    // The mask keeps the payload bits of the lead byte: for E4 B8 AD it is 0x7F >> 3 = 0x0F,
    // leaving 4, and the two continuation bytes add six bits each, giving U+4E2D, a wide
    // character.
    std::uint32_t code = bytes == 1 ? lead : lead & (0x7F >> bytes);
    for (std::size_t k = 1; k < bytes; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    // The scripts of East Asia take two columns (from U+1100 on, near enough for a status line).
    const bool wide = code >= 0x1100;
    return {bytes, wide ? 2 : 1};
}

}  // namespace

std::size_t displayColumns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [bytes, width] = characterAt(text, at);
        at += bytes;
        columns += width;
    }
    return columns;
}

std::string cutToColumns(const std::string& text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [bytes, width] = characterAt(text, at);
        // A two-column character with one column left is dropped whole, so the result can be one
        // column short of the limit.
        if (used + width > columns) break;
        at += bytes;
        used += width;
    }
    return text.substr(0, at);
}

ProgressLine::ProgressLine(std::FILE* out, double interval, bool strip)
    : out_(out), interval_(interval), strip_(strip) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        widthLimit_ = size.ws_col - 1;
    // Started last, because the thread reads widthLimit_ and that has to be final by then.
    ticker_ = std::thread([this] { tick(); });
}

ProgressLine::~ProgressLine() {
    // Before the lock, not after: the ticker needs the mutex to leave its wait, so joining it with
    // the mutex held would hang.
    stopTicker();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) eraseLocked();
}

void ProgressLine::update(const SearchProgress& progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = progress;
    told_ = Told::Orders;
    toldAt_ = clock_.elapsedSeconds();
}

void ProgressLine::update(const StripProgress& progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastStrip_ = progress;
    told_ = Told::Strip;
    toldAt_ = clock_.elapsedSeconds();
}

// `print` runs with the mutex held, so it must not call back into this object: the mutex is not
// recursive.
void ProgressLine::aside(const std::function<void()>& print) {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLocked();
    print();
}

void ProgressLine::finish() {
    stopTicker();
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    drawLocked();
    std::fputc('\n', out_);
    std::fflush(out_);
    shownWidth_ = 0;
    finished_ = true;
}

void ProgressLine::tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto pause = std::chrono::duration<double>(interval_);
    // The wait releases the mutex, so updates get in between draws. It returns false on a timeout,
    // which draws, and true once stopping_ is set, which ends the loop.
    while (!wake_.wait_for(lock, pause, [this] { return stopping_; })) {
        drawLocked();
    }
}

void ProgressLine::stopTicker() {
    {
        // Set under the mutex so that the ticker cannot miss the notice between testing the flag
        // and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void ProgressLine::drawLocked() {
    const double now = clock_.elapsedSeconds();
    std::string text =
        strip_ ? progressText(told_ == Told::Strip ? &lastStrip_ : nullptr, toldAt_, now)
               : progressText(told_ == Told::Orders ? &last_ : nullptr, toldAt_, now);
    // A line wider than the terminal would wrap, and '\r' would rewrite only its last row.
    if (widthLimit_ > 0 && displayColumns(text) > widthLimit_)
        text = cutToColumns(text, widthLimit_);
    const std::size_t width = displayColumns(text);
    // A shorter text would leave the old tail on the screen: after 40 columns, 36 new ones get
    // four blanks. shownWidth_ then becomes 36, as the blanks need no erasing.
    if (width < shownWidth_) text.append(shownWidth_ - width, ' ');
    text.insert(text.begin(), '\r');
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    shownWidth_ = width;
}

void ProgressLine::eraseLocked() {
    if (shownWidth_ == 0) return;
    std::string blank = "\r";
    blank.append(shownWidth_, ' ');
    blank += '\r';
    std::fwrite(blank.data(), 1, blank.size(), out_);
    std::fflush(out_);
    shownWidth_ = 0;
}

}  // namespace sheetnest
