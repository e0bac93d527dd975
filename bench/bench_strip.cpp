// Benchmark of the strip compaction search as the program runs it: for each instance and seed,
// one search over all the processes of this MPI job (mpiexec -n P bench_strip ...), the mean,
// best and worst efficiency over the seeds beside the published figures, the moves per second of
// all processes and, with a time budget, the mean time at which a run first came within 0.1 % of
// its final length. Every result is written as a JSON layout and, when the independent checker is
// found, checked by it.
//
// With --table M it prints the move-budget table instead: for each instance and seed the P
// processes with M moves each against one process with P * M moves (the same total work; the
// single chains run side by side, one per process). Move budgets repeat exactly, so the table
// does not depend on the machine's load.
//
// Usage: mpiexec -n P bench_strip [--seconds S] [--moves N] [--seeds K] [--first-seed F]
//                                 [--share S] [--table M] [--no-single] [--instances DIR]
//                                 [--out DIR] [--checker FILE] [--share-moves N]
//                                 [--meet-moves N] [--follow 0|1] [--compression SHARE]
//                                 [--adopt-gap SHARE] [--adopt-stall N] [--step-spread F]
//                                 [--team N] [--team-items] [--team-groups G] [NAME...]
// (--share, --share-moves, --meet-moves, --follow, --compression, --adopt-gap, --adopt-stall and
// --step-spread set how the chains of several processes work together, as StripRunSettings has
// them; the defaults are the program's. --team N puts N processes on each chain,
// --team-items has them split its items instead of its passes, --team-groups G splits a team
// into G groups, each making one pass of every iteration with its processes splitting the items.)
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
    // Not yet in the README's table: sparrow's 20-minute mean alone is known here; the large
    // coordinate ones scaled (density does not change with scale).
    {"shapes1", 2, NAN, NAN, 75.74, NAN, NAN},
    {"albano_s100", 2, NAN, NAN, 89.46, NAN, NAN},
    {"mao_s50", 4, NAN, NAN, 86.10, NAN, NAN},
    {"swim_s100", 2, NAN, NAN, 78.30, NAN, NAN},
};

struct Options {
    double seconds = 60.0;
    std::int64_t moves = 0;
    int seeds = 5;
    int firstSeed = 1;
    double share = 5.0;      // seconds between two shares of the best layout; 0 = never
    std::int64_t table = 0;  // the move-budget table with M moves per process; 0 = none
    bool single = true;      // the table's single chains too
    // The cooperation of the chains, as StripRunSettings has it; 0 = its default.
    std::int64_t shareMoves = 0, meetMoves = 0;
    double compression = -1;
    int follow = -1;         // exploring chains follow the best of all: 0 no, 1 yes, -1 the default
    int team = 0;            // processes per chain; 0 = the default
    bool teamItems = false;  // teams split items, not passes
    int teamGroups = 0;      // groups of a team splitting each pass's items; 0 = none
    double adoptGap = NAN;   // NAN = the default
    std::int64_t adoptStall = -1;  // -1 = the default
    double stepSpread = 0;         // 0 = the default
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

void applyCooperation(const Options& o, StripRunSettings& settings) {
    if (o.shareMoves > 0) settings.shareMoves = o.shareMoves;
    if (o.meetMoves > 0) settings.meetMoves = settings.timeMeetMoves = o.meetMoves;
    if (o.follow >= 0) settings.follow = o.follow != 0;
    if (o.team > 0) settings.team = o.team;
    if (o.teamItems) settings.teamPasses = false;
    settings.teamGroups = o.teamGroups;
    if (o.compression >= 0) settings.compressionShare = o.compression;
    if (!std::isnan(o.adoptGap)) settings.adoptGap = o.adoptGap;
    if (o.adoptStall >= 0) settings.adoptStall = o.adoptStall;
    if (o.stepSpread > 0) settings.stepSpread = o.stepSpread;
}

bool wantedInstance(const Options& o, const Reference& ref) {
    bool wanted = o.names.empty();
    for (const std::string& n : o.names)
        wanted = wanted || n == ref.name;
    return wanted;
}

Job loadInstance(const Options& o, const Reference& ref) {
    JobOptions jobOptions;
    jobOptions.rotations = ref.rotations;
    return loadJob(o.instances + "/" + ref.name + ".txt", PartSource::PartFile, jobOptions);
}

// Writes the layout and, when the checker is there, checks it: false when it fails the check.
bool writeAndCheck(const Options& o, const std::string& json, const Job& job,
                   const PlacementRecord& record) {
    writeJson(json, record);
    if (!std::filesystem::exists(o.checker)) return true;
    const std::string cmd = "/usr/bin/python3 " + o.checker + " " + json +
                            " --all-placed --parts " + std::to_string(job.partCount) + " --area " +
                            number(job.totalPartArea()) + " > " + json + ".check 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The seconds at which the run first came within 0.1 % of its final length.
double secondsToNearFinal(const StripRunOutcome& outcome) {
    if (outcome.improvements.empty()) return NAN;
    const double last = outcome.improvements.back().length;
    for (const auto& i : outcome.improvements)
        if (i.length <= last * 1.001) return i.seconds;
    return NAN;
}

std::string figure(double v, int width, int decimals) {
    char buf[32];
    if (std::isnan(v))
        std::snprintf(buf, sizeof buf, "%*s", width, "-");
    else
        std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

// P processes with M moves each against one process with P * M moves, seed by seed.
void moveBudgetTable(const Options& o, int rank, int size) {
    const bool master = rank == 0;
    const Reporter quiet = [](const std::string&) {};
    std::vector<const Reference*> refs;
    for (const Reference& ref : kInstances)
        if (wantedInstance(o, ref)) refs.push_back(&ref);
    const int seeds = o.seeds;
    const std::size_t cells = refs.size() * static_cast<std::size_t>(seeds);
    // [0] the P-process run, [1] the single chain; efficiency (%) and whether the check passed.
    std::vector<double> efficiency[2], passed[2];
    for (int k = 0; k < 2; ++k)
        efficiency[k].assign(cells, NAN), passed[k].assign(cells, 0.0);
    if (master) {
        std::filesystem::create_directories(o.out);
        std::printf(
            "move budget: %d processes in teams of %d x %lld moves against 1 process x "
            "%lld moves\n",
            size, stripTeamOf(o.team, size, false), static_cast<long long>(o.table),
            static_cast<long long>(o.table) * size);
        std::fflush(stdout);
    }
    for (std::size_t r = 0; r < refs.size(); ++r) {
        const Job job = loadInstance(o, *refs[r]);
        for (int s = 0; s < seeds; ++s) {
            StripRunSettings settings;
            settings.seconds = 0.0;
            settings.moves = o.table;
            settings.seed = static_cast<std::uint64_t>(o.firstSeed + s);
            applyCooperation(o, settings);
            const StripRunOutcome outcome =
                runStripSearch(job, settings, MPI_COMM_WORLD, quiet, master);
            if (!master) continue;
            const std::size_t c = r * static_cast<std::size_t>(seeds) + static_cast<std::size_t>(s);
            efficiency[0][c] = 100.0 * outcome.record.result.efficiency;
            passed[0][c] = writeAndCheck(o,
                                         o.out + "/" + refs[r]->name + "_P" + std::to_string(size) +
                                             "_seed" + std::to_string(o.firstSeed + s) + ".json",
                                         job, outcome.record)
                               ? 1.0
                               : 0.0;
        }
    }
    if (o.single) {
        // The single chains, cell c on process c % size.
        std::vector<double> mine(cells, 0.0), minePassed(cells, 0.0);
        for (std::size_t c = static_cast<std::size_t>(rank); c < cells;
             c += static_cast<std::size_t>(size)) {
            const Reference& ref = *refs[c / static_cast<std::size_t>(seeds)];
            const int seed = o.firstSeed + static_cast<int>(c % static_cast<std::size_t>(seeds));
            const Job job = loadInstance(o, ref);
            StripRunSettings settings;
            settings.seconds = 0.0;
            settings.moves = o.table * size;
            settings.seed = static_cast<std::uint64_t>(seed);
            const StripRunOutcome outcome =
                runStripSearch(job, settings, MPI_COMM_SELF, quiet, true);
            mine[c] = 100.0 * outcome.record.result.efficiency;
            minePassed[c] =
                writeAndCheck(o,
                              o.out + "/" + ref.name + "_P1_seed" + std::to_string(seed) + ".json",
                              job, outcome.record)
                    ? 1.0
                    : 0.0;
        }
        MPI_Reduce(mine.data(), efficiency[1].data(), static_cast<int>(cells), MPI_DOUBLE, MPI_SUM,
                   0, MPI_COMM_WORLD);
        MPI_Reduce(minePassed.data(), passed[1].data(), static_cast<int>(cells), MPI_DOUBLE,
                   MPI_SUM, 0, MPI_COMM_WORLD);
    }
    if (!master) return;
    std::printf("%-11s | %-*s | %-*s | %6s | %s\n", "instance", 7 * seeds + 7,
                (std::to_string(size) + " x " + std::to_string(o.table)).c_str(), 7 * seeds + 7,
                ("1 x " + std::to_string(o.table * size)).c_str(), "gain", "check");
    for (std::size_t r = 0; r < refs.size(); ++r) {
        std::string line[2];
        double mean[2] = {0, 0};
        int checked = 0, runs = 0;
        for (int k = 0; k < 2; ++k) {
            for (int s = 0; s < seeds; ++s) {
                const std::size_t c =
                    r * static_cast<std::size_t>(seeds) + static_cast<std::size_t>(s);
                line[k] += figure(efficiency[k][c], 6, 2) + " ";
                mean[k] += efficiency[k][c] / seeds;
                if (!std::isnan(efficiency[k][c])) {
                    ++runs;
                    checked += passed[k][c] > 0.5 ? 1 : 0;
                }
            }
            line[k] += "(";
            line[k] += figure(mean[k], 5, 2);
            line[k] += ")";
        }
        std::printf("%-11s | %s | %s | %6s | %d/%d\n", refs[r]->name, line[0].c_str(),
                    line[1].c_str(), figure(mean[0] - mean[1], 6, 2).c_str(), checked, runs);
    }
    std::fflush(stdout);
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
        else if (a == "--table")
            o.table = std::atoll(value().c_str());
        else if (a == "--share-moves")
            o.shareMoves = std::atoll(value().c_str());
        else if (a == "--meet-moves")
            o.meetMoves = std::atoll(value().c_str());
        else if (a == "--compression")
            o.compression = std::atof(value().c_str());
        else if (a == "--follow")
            o.follow = std::atoi(value().c_str());
        else if (a == "--adopt-gap")
            o.adoptGap = std::atof(value().c_str());
        else if (a == "--adopt-stall")
            o.adoptStall = std::atoll(value().c_str());
        else if (a == "--step-spread")
            o.stepSpread = std::atof(value().c_str());
        else if (a == "--team-items")
            o.teamItems = true;
        else if (a == "--team-groups")
            o.teamGroups = std::atoi(value().c_str());
        else if (a == "--team")
            o.team = std::atoi(value().c_str());
        else if (a == "--no-single")
            o.single = false;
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
    if (o.table > 0) {
        moveBudgetTable(o, rank, size);
        MPI_Finalize();
        return 0;
    }
    if (master) {
        std::filesystem::create_directories(o.out);
        std::printf("strip search, %d processes in teams of %d, %s, seeds %d..%d\n", size,
                    stripTeamOf(o.team, size, false),
                    o.moves > 0 ? (std::to_string(o.moves) + " moves per process").c_str()
                                : (number(o.seconds) + " s").c_str(),
                    o.firstSeed, o.firstSeed + o.seeds - 1);
        std::printf("%-11s %6s %6s %6s | %7s %7s %7s %7s %6s | %9s %6s %s\n", "instance", "mean",
                    "best", "worst", "default", "spr60s", "spr20m", "tree", "target", "moves/s",
                    "t0.1%", "check");
        std::fflush(stdout);
    }
    const bool haveChecker = std::filesystem::exists(o.checker);
    const Reporter quiet = [](const std::string&) {};
    for (const Reference& ref : kInstances) {
        if (!wantedInstance(o, ref)) continue;
        const Job job = loadInstance(o, ref);
        double sum = 0, best = 0, worst = 101, moves = 0, seconds = 0, near = 0;
        int runs = 0, passed = 0;
        std::string each, nearEach;
        for (int seed = o.firstSeed; seed < o.firstSeed + o.seeds; ++seed) {
            StripRunSettings settings;
            settings.seconds = o.moves > 0 ? 0.0 : o.seconds;
            settings.moves = o.moves;
            settings.seed = static_cast<std::uint64_t>(seed);
            if (o.share >= 0) settings.shareSeconds = o.share;
            applyCooperation(o, settings);
            const auto start = std::chrono::steady_clock::now();
            const StripRunOutcome outcome =
                runStripSearch(job, settings, rank, size, quiet, master);
            if (!master) continue;
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double e = 100.0 * outcome.record.result.efficiency;
            sum += e, best = std::max(best, e), worst = std::min(worst, e);
            moves += static_cast<double>(outcome.moves);
            const double t = secondsToNearFinal(outcome);
            near += t;
            ++runs;
            char text[32];
            std::snprintf(text, sizeof text, " %.2f", e);
            each += text;
            if (o.moves <= 0) {
                std::snprintf(text, sizeof text, " %.1f", t);
                nearEach += text;
            }
            const std::string json =
                o.out + "/" + ref.name + "_seed" + std::to_string(seed) + ".json";
            passed += writeAndCheck(o, json, job, outcome.record) ? 1 : 0;
        }
        if (!master || runs == 0) continue;
        std::printf("%-11s %6.2f %6.2f %6.2f | %s %s %s %s %s | %9.0f %s %d/%d%s  (%s%s%s)\n",
                    ref.name, sum / runs, best, worst, figure(ref.defaultSearch, 7, 2).c_str(),
                    figure(ref.sparrow60, 7, 2).c_str(), figure(ref.sparrow1200, 7, 2).c_str(),
                    figure(ref.treeSearch, 7, 2).c_str(), figure(ref.target, 6, 1).c_str(),
                    moves / seconds, figure(o.moves > 0 ? NAN : near / runs, 6, 1).c_str(), passed,
                    runs, haveChecker ? "" : " (no checker)", each.c_str() + 1,
                    nearEach.empty() ? "" : "; t0.1%", nearEach.c_str());
        std::fflush(stdout);
    }
    MPI_Finalize();
    return 0;
}
