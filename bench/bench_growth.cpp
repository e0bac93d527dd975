// Benchmark of how the time of one evaluation grows: with the number of parts (1, 5 and 10 times
// the copies of every part of a job, on a sheet as many times longer) and with the grid (the same
// job on ever finer grid steps, four times the points each time). For each series it prints the
// times and the exponent b of time ~ size^b, from each step to the next and over the whole series
// (the least-squares slope of log time against log size).
//
// Usage: bench_growth [--repeats R] [--rotations N] [FILE]   (default: the shared shirts.txt)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "placement/layout_evaluator.hpp"

using namespace sheetnest;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part file with every part's copies and the sheet's length multiplied by `factor`.
std::string multiplied(const std::string& text, int factor) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    bool countNext = false;
    while (std::getline(in, line)) {
        if (line.rfind("SheetLength: ", 0) == 0) {
            const double length = std::atof(line.c_str() + 13);
            char number[64];
            std::snprintf(number, sizeof number, "%.17g", length * factor);
            line = std::string("SheetLength: ") + number;
        } else if (countNext) {
            line = std::to_string(std::atoi(line.c_str()) * factor);
        }
        countNext = line == "PartNumOfSameType";
        out += line + "\n";
    }
    return out;
}

std::string writeTemp(const std::string& text) {
    char path[] = "/tmp/bench-growth-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

struct Point2 {
    double size;
    double seconds;
};

// Best time of one evaluation of the largest-first order.
double timeOne(const std::string& path, std::int32_t rotations, double step, int repeats,
               std::int64_t& gridPoints, std::int32_t& parts) {
    const Job job = loadJob(path, PartSource::PartFile, JobOptions{rotations, step});
    LayoutEvaluator evaluator(job);
    evaluator.resetCandidates();
    gridPoints = evaluator.grid().size();
    parts = job.partCount;
    std::vector<std::int32_t> order(static_cast<std::size_t>(job.partCount));
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order[static_cast<std::size_t>(i)] = i;
    double best = -1;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        evaluator.evaluate(order);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (best < 0 || s < best) best = s;
        if (s > 5) break;
    }
    return best;
}

void printExponents(const std::vector<Point2>& series, const char* sizeName) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Point2& p : series) {
        const double x = std::log(p.size);
        const double y = std::log(p.seconds);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(series.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::printf("  exponents step by step:");
    for (std::size_t i = 1; i < series.size(); ++i) {
        std::printf(" %.2f", std::log(series[i].seconds / series[i - 1].seconds) /
                                 std::log(series[i].size / series[i - 1].size));
    }
    std::printf("; over the series: time ~ %s^%.2f\n\n", sizeName, slope);
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    std::int32_t rotations = 1;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeats" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rotations" && i + 1 < argc) {
            rotations = std::atoi(argv[++i]);
        } else if (!a.empty() && a[0] != '-') {
            file = a;
        } else {
            std::fprintf(stderr, "usage: bench_growth [--repeats R] [--rotations N] [FILE]\n");
            return 2;
        }
    }
    if (file.empty()) {
        file = (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                "shared" / "instances" / "shirts.txt")
                   .string();
    }
    const std::string text = readText(file);
    if (text.empty()) {
        std::fprintf(stderr, "bench_growth: cannot read %s\n", file.c_str());
        return 1;
    }
    std::printf("%s, rotations %d, best of %d evaluations of the largest-first order\n\n",
                file.c_str(), rotations, repeats);

    std::printf("parts: copies and sheet length times k, step 0.5\n");
    std::printf("  %4s %6s %12s %12s\n", "k", "parts", "grid points", "ms");
    std::vector<Point2> byParts;
    for (const int k : {1, 5, 10}) {
        const std::string path = writeTemp(multiplied(text, k));
        std::int64_t grid = 0;
        std::int32_t parts = 0;
        const double s = timeOne(path, rotations, 0.5, repeats, grid, parts);
        std::remove(path.c_str());
        std::printf("  %4d %6d %12lld %12.3f\n", k, parts, static_cast<long long>(grid), s * 1000);
        std::fflush(stdout);
        byParts.push_back({static_cast<double>(parts), s});
    }
    printExponents(byParts, "parts");

    std::printf("grid: the same job on finer steps\n");
    std::printf("  %8s %6s %12s %12s\n", "step", "parts", "grid points", "ms");
    std::vector<Point2> byGrid;
    for (const double step : {0.5, 0.25, 0.125, 0.0625}) {
        std::int64_t grid = 0;
        std::int32_t parts = 0;
        const double s = timeOne(file, rotations, step, repeats, grid, parts);
        std::printf("  %8g %6d %12lld %12.3f\n", step, parts, static_cast<long long>(grid),
                    s * 1000);
        std::fflush(stdout);
        byGrid.push_back({static_cast<double>(grid), s});
    }
    printExponents(byGrid, "grid points");
    return 0;
}
