// Benchmark of the spacing between parts: what a spacing costs in time, and what it costs in
// efficiency.
//
// Cost: for each part file, the same order search (in this process) run without a spacing and
// with one, timed best of R (making the job, clearances included, is part of it), and the ratio
// of the two; and the time of laying out the same 40 fixed orders (the largest-first one and 39
// shuffled ones) without and with the spacing, which compares the placement alone on equal work.
// Efficiency: for each part file and each spacing D of a list, the best layout of the search, its
// efficiency, the placed parts, and the efficiency the clearances would have if they were parts
// (the area of every placed part grown by D/2 over the length used plus D times the width plus D):
// when that stays level as D grows, the loss of efficiency is the room the spacing itself takes.
//
// Usage: bench_spacing [--iterations N] [--neighbours K] [--rotations N] [--repeats R]
//                      [--cost-spacing D] [--spacings D1,D2,...] [--margin M] FILE...
//        (default files: shapes0 and fu of the shared instances)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/offset.hpp"
#include "input/load_job.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/orders/nest.hpp"

using namespace sheetnest;

namespace {

struct Options {
    SearchSettings search{20, 10};
    std::int32_t rotations = 1;
    int repeats = 3;
    double costSpacing = 0.5;
    double margin = 0.0;
    std::vector<double> spacings{0, 0.1, 0.25, 0.5, 1, 2};
    std::vector<std::string> files;
};

std::vector<double> numberList(const std::string& text) {
    std::vector<double> values;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string piece =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!piece.empty()) values.push_back(std::atof(piece.c_str()));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return values;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--iterations" && more) {
            o.search.iterations = std::atoi(argv[++i]);
        } else if (a == "--neighbours" && more) {
            o.search.neighbours = std::atoi(argv[++i]);
        } else if (a == "--rotations" && more) {
            o.rotations = std::atoi(argv[++i]);
        } else if (a == "--repeats" && more) {
            o.repeats = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cost-spacing" && more) {
            o.costSpacing = std::atof(argv[++i]);
        } else if (a == "--spacings" && more) {
            o.spacings = numberList(argv[++i]);
        } else if (a == "--margin" && more) {
            o.margin = std::atof(argv[++i]);
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty()) {
        const std::string shared = std::string(SHEETNEST_SHARED_DIR) + "/instances/";
        o.files = {shared + "shapes0.txt", shared + "fu.txt"};
    }
    return o;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

Job jobOf(const Options& o, const std::string& file, double spacing, double margin) {
    JobOptions options;
    options.rotations = o.rotations;
    options.spacing = spacing;
    options.margin = margin;
    return loadJob(file, PartSource::PartFile, options);
}

// Processor time of this process: less disturbed than the wall clock by other work on the
// machine.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One timing of the whole search, making the job included.
double timedSearch(const Options& o, const std::string& file, double spacing, double margin) {
    const double start = cpuSeconds();
    const Job job = jobOf(o, file, spacing, margin);
    const NestResult result = nest(job, o.search);
    return cpuSeconds() - start;
}

// One timing of laying out the fixed orders.
double timedOrders(const Job& job) {
    std::vector<PartOrder> orders;
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    orders.push_back(order);
    std::mt19937 random(2026);
    for (int k = 1; k < 40; ++k) {
        std::shuffle(order.begin(), order.end(), random);
        orders.push_back(order);
    }
    LayoutEvaluator evaluator(job);
    const double start = cpuSeconds();
    for (const PartOrder& each : orders)
        evaluator.evaluate(each);
    return cpuSeconds() - start;
}

// The best of `repeats` of each of two timings, taken in turns so that a busy spell of the
// machine weighs on both alike.
template <typename A, typename B>
std::pair<double, double> bestInTurns(int repeats, A a, B b) {
    double bestA = -1, bestB = -1;
    for (int r = 0; r < repeats; ++r) {
        const double ta = a();
        const double tb = b();
        if (bestA < 0 || ta < bestA) bestA = ta;
        if (bestB < 0 || tb < bestB) bestB = tb;
    }
    return {bestA, bestB};
}

struct Measures {
    std::int32_t placed = 0;
    std::int32_t parts = 0;
    double efficiency = 0;
    double clearanceEfficiency = 0;
};

Measures measure(const PlacementRecord& record, double spacing, double sheetWidth) {
    Measures m;
    double area = 0;
    double grownArea = 0;
    for (const PlacedPart& placed : record.parts) {
        ++m.parts;
        if (!placed.placed) continue;
        ++m.placed;
        Part part;
        HoleList holes;
        for (const Polygon& hole : placed.holes)
            holes.pushFront(hole);
        part.build(placed.name, placed.outline, holes);
        area += part.netArea;
        if (spacing > 0) {
            Part grown = offsetPart(part, 0.5 * spacing);
            grownArea += grown.computeNetArea();
        } else {
            grownArea += part.netArea;
        }
    }
    if (record.usedLength > 0) {
        m.efficiency = area / (record.usedLength * sheetWidth);
        m.clearanceEfficiency =
            grownArea / ((record.usedLength + spacing) * (sheetWidth + spacing));
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::printf(
        "search: %d iterations x %d neighbours, %d orientation(s); processor time, best "
        "of %d taken in turns\n\n",
        o.search.iterations, o.search.neighbours, o.rotations, o.repeats);

    std::printf("Cost of a spacing of %g (margin %g) against none:\n", o.costSpacing, o.margin);
    std::printf("%-12s %12s %12s %8s | %14s %14s %8s\n", "instance", "search (ms)", "spaced (ms)",
                "ratio", "40 orders (ms)", "spaced (ms)", "ratio");
    for (const std::string& file : o.files) {
        const auto [plain, spaced] = bestInTurns(
            o.repeats, [&] { return timedSearch(o, file, 0, 0); },
            [&] { return timedSearch(o, file, o.costSpacing, o.margin); });
        const Job plainJob = jobOf(o, file, 0, 0);
        const Job spacedJob = jobOf(o, file, o.costSpacing, o.margin);
        const auto [plainOrders, spacedOrders] = bestInTurns(
            o.repeats, [&] { return timedOrders(plainJob); },
            [&] { return timedOrders(spacedJob); });
        std::printf("%-12s %12.1f %12.1f %8.2f | %14.1f %14.1f %8.2f\n", baseName(file).c_str(),
                    plain * 1e3, spaced * 1e3, spaced / plain, plainOrders * 1e3,
                    spacedOrders * 1e3, spacedOrders / plainOrders);
    }

    std::printf("\nEfficiency against the spacing D (margin %g):\n", o.margin);
    std::printf("%-12s %8s %10s %10s %8s %14s\n", "instance", "D", "length", "efficiency", "placed",
                "clearance eff.");
    for (const std::string& file : o.files) {
        for (const double d : o.spacings) {
            const Job job = jobOf(o, file, d, o.margin);
            const NestResult result = nest(job, o.search);
            const Measures m = measure(result.record, d, job.sheetWidth);
            std::printf("%-12s %8g %10.4f %9.3f%% %4d/%-3d %13.3f%%\n", baseName(file).c_str(), d,
                        result.record.usedLength, 100 * m.efficiency, m.placed, m.parts,
                        100 * m.clearanceEfficiency);
        }
    }
    return 0;
}
