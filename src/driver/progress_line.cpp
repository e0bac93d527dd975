#include "driver/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "geometry/number_format.hpp"

namespace sheetnest {

std::string clockText(double seconds) {
    // An estimate from a first slow iteration can be absurd; a million hours is where it stops.
    constexpr double kLongest = 3.6e9;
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

std::string progressText(const SearchProgress* told, double toldAt, double now) {
    std::string text = clockText(now);
    if (told == nullptr) return text + "  laying out the first order";
    text +=
        "  iteration " + std::to_string(told->iteration) + "/" + std::to_string(told->iterations);
    char efficiency[32];
    std::snprintf(efficiency, sizeof efficiency, "%.2f%%", told->best.efficiency * 100);
    text += "  best length " + formatG(told->bestLength) + "  efficiency " + efficiency;
    if (told->best.sheets > 1) text += "  sheets " + std::to_string(told->best.sheets);
    if (told->finished) return text + "  done";
    if (told->iteration <= 0) return text + "  left ?";
    const double perIteration = toldAt / told->iteration;
    const double left = perIteration * (told->iterations - told->iteration) - (now - toldAt);
    return text + "  left ~" + clockText(left);
}

ProgressLine::ProgressLine(std::FILE* out, double interval) : out_(out), interval_(interval) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        widthLimit_ = size.ws_col - 1;
    ticker_ = std::thread([this] { tick(); });
}

ProgressLine::~ProgressLine() {
    stopTicker();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) eraseLocked();
}

void ProgressLine::update(const SearchProgress& progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = progress;
    told_ = true;
    toldAt_ = clock_.elapsedSeconds();
}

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
    while (!wake_.wait_for(lock, pause, [this] { return stopping_; })) {
        drawLocked();
    }
}

void ProgressLine::stopTicker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void ProgressLine::drawLocked() {
    std::string text = progressText(told_ ? &last_ : nullptr, toldAt_, clock_.elapsedSeconds());
    // A line wider than the terminal would wrap, and '\r' would rewrite only its last row.
    if (widthLimit_ > 0 && text.size() > widthLimit_) text.resize(widthLimit_);
    const std::size_t width = text.size();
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
