// Benchmark of the strip compaction search as the program runs it: for each instance and seed,
// one search over all the processes of this MPI job (mpiexec -n P bench_strip ...), the mean,
// best and worst efficiency over the seeds beside the published figures, and the moves per
// second of all processes. Every result is written as a JSON layout and, when the independent
// checker is found, checked by it.
//
// Usage: mpiexec -n P bench_strip [--seconds S] [--moves N] [--seeds K] [--first-seed F]
//                                 [--share S] [--instances DIR] [--out DIR] [--checker FILE]
//                                 [NAME...]
#include <mpi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/strip_run.hpp"
#include "input/load_job.hpp"
#include "search/strip/strip_job.hpp"

using namespace sheetnest;

namespace {

struct Reference {
    const char* name;
    std::int32_t rotations;
    double defaultSearch;  // the order search with the allowed rotations
    double sparrow60;      // sparrow, mean at 60 s
    double sparrow1200;    // sparrow, mean at 20 min
    double treeSearch;     // tree search over bottom-left placement (PackingSolver), 20 min
    double target;         // the mean the strip search should reach (10 processes, 60 s)
};

const std::vector<Reference> kInstances = {
    {"shapes0", 1, 60.43, 66.65, 68.60, 66.50, 65.5},
    {"fu", 4, 86.36, 90.57, 92.24, 90.39, 89.5},
    {"jakobs1", 4, 81.55, 89.07, 89.09, 81.67, 88.0},
    {"jakobs2", 4, 72.12, 82.99, 84.77, 80.42, 81.5},
    {"dagli", 2, 80.53, 86.55, 89.26, 84.17, 85.5},
    {"marques", 4, 84.39, 89.75, 90.93, 85.48, 88.5},
    {"shirts", 2, 81.93, 88.82, 89.66, 85.99, 87.5},
    {"trousers", 2, 86.63, 91.01, 91.73, 89.30, 90.0},
    {"blaz1", 2, 77.14, 82.80, 84.68, 85.49, 83.0},
};

struct Options {
    double seconds = 60.0;
    std::int64_t moves = 0;
    int seeds = 5;
    int firstSeed = 1;
    double share = 5.0;  // seconds between two shares of the best layout; 0 = never
    std::string instances = SHEETNEST_SHARED_DIR "/instances";
    std::string out = "bench_strip_out";
    std::string checker = SHEETNEST_SHARED_DIR "/tools/layout_check.py";
    std::vector<std::string> names;
};

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string loop(const Polygon& p) {
    std::string out = "[";
    for (std::size_t k = 0; k < p.points.size(); ++k) {
        out += k ? ",[" : "[";
        out += number(p.points[k].x) + "," + number(p.points[k].y) + "]";
    }
    return out + "]";
}

// The layout in the form the independent checker reads.
void writeJson(const std::string& path, const PlacementRecord& r) {
    std::string parts, unplaced;
    for (const PlacedPart& p : r.parts) {
        if (!p.placed) {
            if (!unplaced.empty()) unplaced += ",";
            unplaced += std::to_string(p.partNo);
            continue;
        }
        std::string holes;
        for (const Polygon& h : p.holes) {
            if (!holes.empty()) holes += ",";
            holes += loop(h);
        }
        if (!parts.empty()) parts += ",";
        parts += "{\"name\":\"" + p.name + "\",\"number\":" + std::to_string(p.partNo) +
                 ",\"outline\":" + loop(p.outline) + ",\"holes\":[" + holes + "]}";
    }
    // The sheet's "length" is the used length, its "sheet_length" the whole sheet's.
    const std::string width = "\"width\":" + number(r.sheetWidth);
    const std::string text =
        "{\"sheet\":{" + width + ",\"length\":" + number(r.sheetLength) +
        "},\"efficiency\":" + number(r.result.efficiency) + ",\"unplaced\":[" + unplaced +
        "],\"sheets\":[{\"index\":0," + width + ",\"length\":" + number(r.usedLength) +
        ",\"sheet_length\":" + number(r.sheetLength) + ",\"parts\":[" + parts + "]}]}\n";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const bool master = rank == 0;
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_strip: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (a == "--moves")
            o.moves = std::atoll(value().c_str());
        else if (a == "--seeds")
            o.seeds = std::atoi(value().c_str());
        else if (a == "--share")
            o.share = std::atof(value().c_str());
        else if (a == "--first-seed")
            o.firstSeed = std::atoi(value().c_str());
        else if (a == "--instances")
            o.instances = value();
        else if (a == "--out")
            o.out = value();
        else if (a == "--checker")
            o.checker = value();
        else
            o.names.push_back(a);
    }
    if (!std::filesystem::exists(o.instances)) {
        if (master) std::printf("bench_strip: no instances at %s\n", o.instances.c_str());
        MPI_Finalize();
        return 0;
    }
    if (master) {
        std::filesystem::create_directories(o.out);
        std::printf("strip search, %d processes, %s, seeds %d..%d\n", size,
                    o.moves > 0 ? (std::to_string(o.moves) + " moves per process").c_str()
                                : (number(o.seconds) + " s").c_str(),
                    o.firstSeed, o.firstSeed + o.seeds - 1);
        std::printf("%-9s %6s %6s %6s | %7s %7s %7s %7s %6s | %9s %s\n", "instance", "mean", "best",
                    "worst", "default", "spr60s", "spr20m", "tree", "target", "moves/s", "check");
        std::fflush(stdout);
    }
    const bool haveChecker = std::filesystem::exists(o.checker);
    const Reporter quiet = [](const std::string&) {};
    for (const Reference& ref : kInstances) {
        bool wanted = o.names.empty();
        for (const std::string& n : o.names)
            wanted = wanted || n == ref.name;
        if (!wanted) continue;
        JobOptions jobOptions;
        jobOptions.rotations = ref.rotations;
        const Job job =
            loadJob(o.instances + "/" + ref.name + ".txt", PartSource::PartFile, jobOptions);
        double sum = 0, best = 0, worst = 101, moves = 0, seconds = 0;
        int runs = 0, passed = 0;
        std::string each;
        for (int seed = o.firstSeed; seed < o.firstSeed + o.seeds; ++seed) {
            StripRunSettings settings;
            settings.seconds = o.moves > 0 ? 0.0 : o.seconds;
            settings.moves = o.moves;
            settings.seed = static_cast<std::uint64_t>(seed);
            settings.shareSeconds = o.share > 0 ? o.share : 1e300;
            const auto start = std::chrono::steady_clock::now();
            const StripRunOutcome outcome =
                runStripSearch(job, settings, rank, size, quiet, master);
            if (!master) continue;
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double e = 100.0 * outcome.record.result.efficiency;
            sum += e, best = std::max(best, e), worst = std::min(worst, e);
            moves += static_cast<double>(outcome.moves);
            ++runs;
            char text[32];
            std::snprintf(text, sizeof text, " %.2f", e);
            each += text;
            const std::string json =
                o.out + "/" + ref.name + "_seed" + std::to_string(seed) + ".json";
            writeJson(json, outcome.record);
            if (haveChecker) {
                const std::string cmd = "/usr/bin/python3 " + o.checker + " " + json +
                                        " --all-placed --parts " + std::to_string(job.partCount) +
                                        " --area " + number(job.totalPartArea()) + " > " + json +
                                        ".check 2>&1";
                passed += std::system(cmd.c_str()) == 0 ? 1 : 0;
            }
        }
        if (!master || runs == 0) continue;
        std::printf(
            "%-9s %6.2f %6.2f %6.2f | %7.2f %7.2f %7.2f %7.2f %6.1f | %9.0f %d/%d%s  (%s)\n",
            ref.name, sum / runs, best, worst, ref.defaultSearch, ref.sparrow60, ref.sparrow1200,
            ref.treeSearch, ref.target, moves / seconds, passed, runs,
            haveChecker ? "" : " (no checker)", each.c_str() + 1);
        std::fflush(stdout);
    }
    MPI_Finalize();
    return 0;
}
