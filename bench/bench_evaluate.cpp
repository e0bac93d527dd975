// Benchmark of the placement engine: the time of one evaluation of a placement order, for the
// initial order (largest part first) and three fixed other orders, with the work counters and the
// peak memory, for every part file given (by default the shared instances) and for a full-size
// 6000 x 4000 sheet with a few parts made here.
//
// Each case runs in a child process of its own, so that its peak resident memory is its own and
// a case that takes too long can be ended when its time budget runs out.
//
// With --check, the initial order is laid out once more with the plain scan that tries every
// candidate, and the last column says whether the two layouts are the same to the bit.
//
// Usage: bench_evaluate [--rotations N] [--step S] [--repeats R] [--budget SECONDS]
//                       [--instances DIR] [--no-sheet] [--check] [FILE...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "placement/layout_evaluator.hpp"

using namespace sheetnest;

namespace {

struct Options {
    std::int32_t rotations = 1;
    double step = 0.5;
    int repeats = 5;
    unsigned budget = 300;  // seconds per case
    bool sheetCase = true;
    bool check = false;
    std::string instances;
    std::vector<std::string> files;
};

// One evaluation longer than this is timed once; beyond the limit the other orders are skipped.
constexpr double kRepeatLimit = 2.0;
constexpr double kOtherOrdersLimit = 60.0;

double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::vector<std::int32_t> shuffled(std::vector<std::int32_t> order, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[random() % i]);
    return order;
}

struct Timing {
    double best = -1;  // seconds; -1 = not run
    double efficiency = 0;
};

Timing timeEvaluation(LayoutEvaluator& job, const std::vector<std::int32_t>& order, int repeats) {
    Timing t;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        t.efficiency = job.evaluate(order).efficiency;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (t.best < 0 || seconds < t.best) t.best = seconds;
        if (seconds > kRepeatLimit) break;
    }
    return t;
}

std::string milliseconds(const Timing& t) {
    if (t.best < 0) return "skipped";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", t.best * 1000);
    return text;
}

void printHeader(bool check) {
    std::printf("%-22s %5s %12s %11s %11s %11s %11s %10s %10s %9s %8s%s\n", "case", "parts",
                "grid points", "initial ms", "reversed ms", "shuffle1 ms", "shuffle2 ms", "trials",
                "vertex", "eff.", "peak MB", check ? " plain scan" : "");
    std::fflush(stdout);
}

// Loads nothing itself: runs the orders on a loaded job and prints its row.
// Everything a record says about where the parts went, to compare two layouts by.
std::vector<double> layoutFigures(const PlacementRecord& record) {
    std::vector<double> all = {record.usedLength};
    for (const PlacedPart& p : record.parts) {
        all.insert(all.end(), {double(p.partNo), double(p.placed), p.rotation, p.dx, p.dy});
        for (const Point& v : p.outline.points)
            all.insert(all.end(), {v.x, v.y});
        for (const Polygon& hole : p.holes)
            for (const Point& v : hole.points)
                all.insert(all.end(), {v.x, v.y});
    }
    return all;
}

// "same" when the plain scan lays `order` out exactly as the scan in use does.
std::string plainCheck(const Job& loaded, const std::vector<std::int32_t>& order) {
    PlacementRecord fast;
    PlacementRecord plain;
    LayoutEvaluator(loaded).evaluate(order, &fast);
    LayoutEvaluator reference(loaded);
    reference.plainCandidateScan = true;
    reference.evaluate(order, &plain);
    return layoutFigures(fast) == layoutFigures(plain) ? " same" : " DIFFERENT";
}

void benchJob(const std::string& name, const Job& loaded, int repeats, bool check) {
    LayoutEvaluator job(loaded);
    job.resetCandidates();
    const std::int64_t gridPoints = job.grid().size();

    std::vector<std::int32_t> initial(static_cast<std::size_t>(loaded.partCount));
    for (std::int32_t i = 0; i < loaded.partCount; ++i)
        initial[static_cast<std::size_t>(i)] = i;
    std::vector<std::int32_t> reversed(initial.rbegin(), initial.rend());

    // The counters of one evaluation of the initial order.
    job.counters = PlacementCounters{};
    const Timing first = timeEvaluation(job, initial, 1);
    const PlacementCounters work = job.counters;
    Timing initialTiming = first;
    if (first.best <= kRepeatLimit && repeats > 1) {
        const Timing more = timeEvaluation(job, initial, repeats - 1);
        initialTiming.best = std::min(first.best, more.best);
    }
    Timing timings[3];
    if (first.best <= kOtherOrdersLimit) {
        const int r = first.best > kRepeatLimit ? 1 : repeats;
        timings[0] = timeEvaluation(job, reversed, r);
        timings[1] = timeEvaluation(job, shuffled(initial, 12345), r);
        timings[2] = timeEvaluation(job, shuffled(initial, 67890), r);
    }
    const double peak = peakResidentMb();  // before the check's own evaluators
    const std::string checked = check ? plainCheck(loaded, initial) : "";
    std::printf("%-22s %5d %12lld %11s %11s %11s %11s %10lld %10lld %9.6g %8.1f%s\n", name.c_str(),
                loaded.partCount, static_cast<long long>(gridPoints),
                milliseconds(initialTiming).c_str(), milliseconds(timings[0]).c_str(),
                milliseconds(timings[1]).c_str(), milliseconds(timings[2]).c_str(),
                static_cast<long long>(work.trials), static_cast<long long>(work.vertexTests),
                first.efficiency, peak, checked.c_str());
    std::fflush(stdout);
}

// A 6000 x 4000 sheet (the job's default size) with a few large parts of several kinds, one of
// them a frame with a hole, written as a part file and loaded like any other.
std::string writeSheetCase() {
    std::string text = "SheetLength: 6000\nSheetWidth: 4000\nSheetThickness 10\n";
    auto block = [&text](const std::string& name, int copies,
                         const std::vector<std::pair<double, double>>& outer,
                         const std::vector<std::pair<double, double>>& hole) {
        text += "\nPart\nName\n" + name + "\nPartNumOfSameType\n" + std::to_string(copies) +
                "\nOutLoop\n";
        for (const auto& [x, y] : outer)
            text += std::to_string(x) + "," + std::to_string(y) + "\n";
        text += "EndOutLoop\n";
        if (!hole.empty()) {
            text += "InnerLoop\n";
            for (const auto& [x, y] : hole)
                text += std::to_string(x) + "," + std::to_string(y) + "\n";
            text += "EndInnerLoop\n";
        }
        text += "EndPart\n";
    };
    block("plate", 2, {{0, 0}, {1500, 0}, {1500, 1000}, {0, 1000}}, {});
    block("frame", 1, {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}},
          {{200, 200}, {1000, 200}, {1000, 1000}, {200, 1000}});
    block("wedge", 3, {{0, 0}, {1600, 0}, {0, 700}}, {});
    block("angle", 2, {{0, 0}, {900, 0}, {900, 250}, {250, 250}, {250, 1100}, {0, 1100}}, {});
    block("hexagon", 2, {{300, 0}, {700, 0}, {1000, 450}, {700, 900}, {300, 900}, {0, 450}}, {});

    char path[] = "/tmp/bench-evaluate-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// Runs one case in a child process within the time budget and prints its row, or why it has none.
template <typename Case>
void runCase(const std::string& name, const Options& options, Case body) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(options.budget);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    if (child < 0) {
        std::printf("%-22s could not start: fork failed\n", name.c_str());
        return;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        std::printf("%-22s stopped: over the time budget of %u s\n", name.c_str(), options.budget);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%-22s failed (status %d)\n", name.c_str(), status);
    }
    std::fflush(stdout);
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--rotations" && (v = value())) {
            options.rotations = std::atoi(v);
        } else if (a == "--step" && (v = value())) {
            options.step = std::atof(v);
        } else if (a == "--repeats" && (v = value())) {
            options.repeats = std::max(1, std::atoi(v));
        } else if (a == "--budget" && (v = value())) {
            options.budget = static_cast<unsigned>(std::max(1, std::atoi(v)));
        } else if (a == "--instances" && (v = value())) {
            options.instances = v;
        } else if (a == "--no-sheet") {
            options.sheetCase = false;
        } else if (a == "--check") {
            options.check = true;
        } else if (!a.empty() && a[0] != '-') {
            options.files.push_back(a);
        } else {
            std::fprintf(stderr,
                         "usage: bench_evaluate [--rotations N] [--step S] [--repeats R] "
                         "[--budget SECONDS] [--instances DIR] [--no-sheet] [--check] [FILE...]\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    if (options.files.empty()) {
        // The shared instances beside the repository, read where they are.
        namespace fs = std::filesystem;
        const fs::path dir = options.instances.empty()
                                 ? fs::path(__FILE__).parent_path().parent_path().parent_path() /
                                       "shared" / "instances"
                                 : fs::path(options.instances);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            if (entry.path().extension() == ".txt") options.files.push_back(entry.path().string());
        }
        std::sort(options.files.begin(), options.files.end());
    }

    std::printf(
        "rotations %d, step %g, best of %d (one run when an evaluation takes over %g s; "
        "other orders skipped over %g s), budget %u s per case\n",
        options.rotations, options.step, options.repeats, kRepeatLimit, kOtherOrdersLimit,
        options.budget);
    std::printf(
        "orders: initial = largest first; reversed; two fixed-seed shuffles. trials and "
        "vertex tests of one initial evaluation.\n\n");
    printHeader(options.check);

    if (options.sheetCase) {
        const std::string path = writeSheetCase();
        runCase("sheet 6000x4000", options, [&] {
            const Job job =
                loadJob(path, PartSource::PartFile, JobOptions{options.rotations, options.step});
            benchJob("sheet 6000x4000", job, options.repeats, options.check);
        });
        std::remove(path.c_str());
    }
    for (const std::string& file : options.files) {
        const std::string name = std::filesystem::path(file).stem().string();
        runCase(name, options, [&] {
            const Job job =
                loadJob(file, PartSource::PartFile, JobOptions{options.rotations, options.step});
            benchJob(name, job, options.repeats, options.check);
        });
    }
    return 0;
}
