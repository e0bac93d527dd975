// The progress line: its text for a table of moments of a search, and how it shares standard
// error with the console lines (erased before them, ended by finish, gone when never finished).
#include "driver/progress_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace sheetnest {
namespace {

TEST(ProgressTextTest, ClockInMinutesThenHours) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0:00"},    {0.99, "0:00"},           {59.9, "0:59"},      {60, "1:00"},
        {754, "12:34"}, {3599, "59:59"},          {3600, "1:00:00"},   {37230.5, "10:20:30"},
        {-5, "0:00"},   {1e300, "1000000:00:00"}, {0.0 / 0.0, "0:00"}, {1.0 / 0.0, "1000000:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(clockText(seconds), text) << seconds;
}

SearchProgress progressOf(std::int32_t iteration, std::int32_t iterations, bool finished,
                          double length, double efficiency, std::int32_t sheets = 1) {
    SearchProgress p;
    p.iteration = iteration;
    p.iterations = iterations;
    p.finished = finished;
    p.bestLength = length;
    p.best.efficiency = efficiency;
    p.best.sheets = sheets;
    return p;
}

TEST(ProgressTextTest, FiguresAndTheTimeLeft) {
    const testing::InLanguage english(Language::En);
    struct Case {
        std::string what;
        bool told;
        SearchProgress progress;
        double toldAt;
        double now;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"before the first order is laid out",
         false,
         {},
         0,
         3.2,
         "0:03  laying out the first order"},
        {"after the first order: no rate yet", true, progressOf(0, 50, false, 42.5, 0.7512), 1.5, 2,
         "0:02  iteration 0/50  best length 42.5  efficiency 75.12%  left ?"},
        // 2 of 10 iterations in 10 s: 5 s each, 40 s to go when told, 37 s three seconds later
        {"counting down from the last news", true, progressOf(2, 10, false, 13, 0.753771), 10, 13,
         "0:13  iteration 2/10  best length 13  efficiency 75.38%  left ~0:37"},
        // 1 of 100 in 90 s: 99 x 90 s = 2:28:30 left
        {"hours left", true, progressOf(1, 100, false, 1234.56789, 0.5), 90, 90,
         "1:30  iteration 1/100  best length 1234.57  efficiency 50.00%  left ~2:28:30"},
        {"late against the estimate: nothing left, not less", true, progressOf(5, 6, false, 7, 1),
         5, 30, "0:30  iteration 5/6  best length 7  efficiency 100.00%  left ~0:00"},
        {"done early, every order tried", true, progressOf(3, 50, true, 20, 0.74), 4, 4.5,
         "0:04  iteration 3/50  best length 20  efficiency 74.00%  done"},
        {"several sheets", true, progressOf(7, 9, false, 95, 0.8125, 3), 14, 14,
         "0:14  iteration 7/9  best length 95  efficiency 81.25%  sheets 3  left ~0:04"},
        {"nothing placed", true, progressOf(0, 0, true, 0, 0), 0.1, 0.1,
         "0:00  iteration 0/0  best length 0  efficiency 0.00%  done"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressText(c.told ? &c.progress : nullptr, c.toldAt, c.now), c.text) << c.what;
    }
}

// What a progress line wrote to a scratch stream.
std::string contentOf(std::FILE* file) {
    std::fflush(file);
    std::string out;
    std::rewind(file);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, n);
    std::fseek(file, 0, SEEK_END);
    return out;
}

TEST(ProgressTextTest, ChineseByDefault) {
    const SearchProgress p = progressOf(2, 10, false, 13, 0.753771);
    EXPECT_EQ(progressText(static_cast<const SearchProgress*>(nullptr), 0, 3.2),
              "0:03  正在排第一个序列");
    EXPECT_EQ(progressText(&p, 10, 13), "0:13  迭代 2/10  最优长度 13  效率 75.38%  剩余 ~0:37");
}

StripProgress stripOf(double seconds, std::int64_t moves, std::int64_t done, double length,
                      double efficiency, bool compressing, bool finished = false,
                      std::int32_t sheets = 1) {
    StripProgress p;
    p.seconds = seconds;
    p.moves = moves;
    p.movesDone = done;
    p.laidOut = length > 0;
    p.length = length;
    p.efficiency = efficiency;
    p.compressing = compressing;
    p.finished = finished;
    p.sheets = sheets;
    return p;
}

TEST(ProgressTextTest, TheStripSearchsPhaseFiguresAndBudgetLeft) {
    const testing::InLanguage english(Language::En);
    struct Case {
        std::string what;
        StripProgress progress;
        double toldAt;
        double now;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"before a layout is known", stripOf(60, 0, 0, 0, 0, false), 0, 1.5,
         "0:01  laying out the start"},
        // a time budget: what is left of it, counted on the line's own clock
        {"exploring with a time budget", stripOf(60, 0, 500, 36.0156, 0.7552, false), 10, 12.4,
         "0:12  exploring  best length 36.0156  efficiency 75.52%  left ~0:47"},
        {"compressing", stripOf(60, 0, 9000, 35, 0.8, true), 50, 50,
         "0:50  compressing  best length 35  efficiency 80.00%  left ~0:10"},
        // a move budget: 2000 of 10000 moves in 4 s, 16 s to go when told, 15 s a second later
        {"a move budget", stripOf(0, 10000, 2000, 20, 0.5, false), 4, 5,
         "0:05  exploring  moves 2000/10000  best length 20  efficiency 50.00%  left ~0:15"},
        {"several sheets, done", stripOf(60, 0, 1000, 95, 0.8125, true, true, 3), 60, 60,
         "1:00  compressing  best length 95  efficiency 81.25%  sheets 3  done"},
        {"no moves yet under a move budget", stripOf(0, 10000, 0, 20, 0.5, false), 0.5, 1,
         "0:01  exploring  moves 0/10000  best length 20  efficiency 50.00%  left ?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressText(&c.progress, c.toldAt, c.now), c.text) << c.what;
    }
    const StripProgress zh = stripOf(60, 0, 500, 36.0156, 0.7552, true);
    setLanguage(Language::Zh);
    EXPECT_EQ(progressText(&zh, 10, 12.4),
              "0:12  压缩中  最优长度 36.0156  效率 75.52%  剩余 ~0:47");
}

TEST(ProgressTextTest, WideCharactersTakeTwoColumnsAndAreNeverCut) {
    // UTF-8 unless the platform chose GBK: the width rules of both.
    installPlatform(Encoding::Utf8);
    EXPECT_EQ(displayColumns("0:12  压缩中"), 12u);
    EXPECT_EQ(cutToColumns("0:12  压缩中", 9), "0:12  压");
    EXPECT_EQ(cutToColumns("0:12  压缩中", 10), "0:12  压缩");
    installPlatform(Encoding::Gbk);
    const std::string gbk = encodeText("0:12  压缩中", Encoding::Gbk);
    EXPECT_EQ(displayColumns(gbk), 12u);
    EXPECT_EQ(cutToColumns(gbk, 9).size(), 8u);
    setTextEncoder(nullptr);
}

TEST(ProgressLineTest, FinishLeavesTheLastFiguresOnALineOfTheirOwn) {
    const testing::InLanguage english(Language::En);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // A ticker that never ticks within the test: only finish draws.
        ProgressLine line(file, 1e6);
        line.update(progressOf(4, 4, true, 13, 0.753771));
        line.aside([&] { std::fputs("report line\n", file); });
        line.finish();
        line.aside([&] { std::fputs("closing line\n", file); });
    }
    const std::string text = contentOf(file);
    std::fclose(file);
    // nothing to erase before the report line; the figures, then the closing line below them
    EXPECT_EQ(text.substr(0, 12), "report line\n");
    ASSERT_EQ(text.substr(text.size() - 13), "closing line\n");
    const std::string drawn = text.substr(12, text.size() - 12 - 13);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.front(), '\r');
    EXPECT_EQ(drawn.back(), '\n');
    EXPECT_NE(drawn.find("iteration 4/4  best length 13  efficiency 75.38%  done"),
              std::string::npos)
        << drawn;
}

// Waits (at most ten seconds) until the ticker has drawn on `file`.
bool waitForDrawing(std::FILE* file) {
    for (int i = 0; i < 1000; ++i) {
        if (contentOf(file).find('\r') != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProgressLineTest, ConsoleLinesFindTheLineErasedAndAnUnfinishedLineGoes) {
    const testing::InLanguage english(Language::En);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::size_t drawnWidth = 0;
    {
        ProgressLine line(file, 0.001);
        line.update(progressOf(1, 3, false, 9.5, 0.5));
        ASSERT_TRUE(waitForDrawing(file));
        line.aside([&] {
            // the screen's line is blank when a console line comes: "\r", spaces, "\r"
            const std::string before = contentOf(file);
            const std::size_t end = before.size();
            ASSERT_GE(end, 2u);
            EXPECT_EQ(before[end - 1], '\r');
            const std::size_t start = before.rfind('\r', end - 2);
            ASSERT_NE(start, std::string::npos);
            const std::string blank = before.substr(start + 1, end - start - 2);
            EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos);
            drawnWidth = blank.size();
            std::fputs("report line\n", file);
        });
    }
    const std::string text = contentOf(file);
    std::fclose(file);
    // the width erased is the width drawn
    const std::size_t firstDraw = text.find('\r');
    const std::size_t drawEnd = text.find('\r', firstDraw + 1);
    EXPECT_EQ(
        drawnWidth,
        std::string("0:00  iteration 1/3  best length 9.5  efficiency 50.00%  left ~0:00").size());
    EXPECT_LE(drawnWidth, drawEnd - firstDraw - 1);
    // whatever the ticker drew after the report line, the destructor erased it: the stream ends
    // with a blank line, never with figures and never with a line end of the progress line
    const std::size_t lastReturn = text.rfind('\r');
    ASSERT_NE(lastReturn, std::string::npos);
    if (text.size() > lastReturn + 1) {
        EXPECT_EQ(text.substr(text.size() - 12), "report line\n");
    } else {
        const std::size_t start = text.rfind('\r', lastReturn - 1);
        const std::string blank = text.substr(start + 1, lastReturn - start - 1);
        EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos) << blank;
    }
}

}  // namespace
}  // namespace sheetnest
