// Benchmark of the strip compaction search: for each instance, independent runs of one process
// each (seeds 1..K, at most J at once, each in a child process of its own), the mean and best
// efficiency beside the published figures, and the work rates: item moves, candidate placements
// scored and shape pairs tested (collision queries) per second. Every result is written as a
// JSON layout and, when the independent checker is found, checked by it.
//
// Usage: bench_strip [--seconds S] [--moves N] [--seeds K] [--jobs J] [--instances DIR]
//                    [--out DIR] [--checker layout_check.py] [NAME...]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "job/nest_job.hpp"
#include "search/strip/strip_check.hpp"
#include "search/strip/strip_search.hpp"

using namespace sheetnest;

namespace {

struct Reference {
    const char* name;
    std::vector<double> angles;
    double defaultSearch;  // sheetnest's order search with the allowed rotations
    double sparrow60;      // sparrow, mean at 60 s
    double sparrow1200;    // sparrow, mean at 20 min
    double target;         // the mean the strip search should reach (10 processes, 60 s)
};

const std::vector<double> kZero{0.0};
const std::vector<double> kHalf{0.0, 180.0};
const std::vector<double> kQuarter{0.0, 90.0, 180.0, 270.0};

const std::vector<Reference> kInstances = {
    {"shapes0", kZero, 60.43, 66.65, 68.60, 65.5},
    {"fu", kQuarter, 86.36, 90.57, 92.24, 89.5},
    {"jakobs1", kQuarter, 81.55, 89.07, 89.09, 88.0},
    {"jakobs2", kQuarter, 72.12, 82.99, 84.77, 81.5},
    {"dagli", kHalf, 80.53, 86.55, 89.26, 85.5},
    {"marques", kQuarter, 84.39, 89.75, 90.93, 88.5},
    {"shirts", kHalf, 81.93, 88.82, 89.66, 87.5},
    {"trousers", kHalf, 86.63, 91.01, 91.73, 90.0},
    {"blaz1", kHalf, 77.14, 82.80, 84.68, 83.0},
};

struct Options {
    double seconds = 60.0;
    std::int64_t moves = 0;
    int seeds = 1;
    int jobs = 4;
    std::string instances = SHEETNEST_SHARED_DIR "/instances";
    std::string out = "bench_strip_out";
    std::string checker = SHEETNEST_SHARED_DIR "/tools/layout_check.py";
    std::vector<std::string> names;
};

struct RunResult {
    double efficiency = 0.0;
    double length = 0.0;
    double seconds = 0.0;
    double lastImprovement = 0.0;
    double moves = 0, evaluations = 0, queries = 0;
    double separations = 0, successes = 0;
    int feasible = 0;
};

std::string jsonNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void appendLoop(std::string& out, const std::vector<Point>& loop, const StripPlacement& p) {
    out += "[";
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const Point q = stripPlace(p, loop[k]);
        out += (k ? ",[" : "[") + jsonNumber(q.x) + "," + jsonNumber(q.y) + "]";
    }
    out += "]";
}

// The layout in the form the independent checker reads.
void writeJson(const std::string& path, const StripProblem& problem, const StripLayout& layout,
               double efficiency) {
    std::string out =
        "{\"sheet\":{\"width\":" + jsonNumber(problem.width) +
        ",\"length\":" + jsonNumber(layout.length) + "},\"efficiency\":" + jsonNumber(efficiency) +
        ",\"unplaced\":[],\"sheets\":[{\"index\":0,\"width\":" + jsonNumber(problem.width) +
        ",\"length\":" + jsonNumber(layout.length) + ",\"parts\":[";
    for (std::size_t i = 0; i < problem.items.size(); ++i) {
        const StripShape& s = problem.items[i];
        out += (i ? ",{" : "{") + std::string("\"name\":\"item\",\"number\":") + std::to_string(i) +
               ",\"outline\":";
        appendLoop(out, s.outline, layout.items[i]);
        out += ",\"holes\":[";
        for (std::size_t h = 0; h < s.holes.size(); ++h) {
            if (h) out += ",";
            appendLoop(out, s.holes[h], layout.items[i]);
        }
        out += "]}";
    }
    out += "]}]}\n";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fputs(out.c_str(), f);
    std::fclose(f);
}

StripProblem problemOf(const std::string& path, const std::vector<double>& angles, double& area) {
    NestJob job;
    job.load(path, 1, 1, 0.5);
    StripProblem problem;
    problem.width = job.sheetWidth;
    area = 0.0;
    for (const Part& part : job.parts) {
        StripShape s;
        for (const Point& p : part.outLoop.points)
            s.outline.push_back({p.x, p.y});
        for (const Polygon& hole : part.innerLoops) {
            s.holes.emplace_back();
            for (const Point& p : hole.points)
                s.holes.back().push_back({p.x, p.y});
        }
        s.anglesDeg = angles;
        problem.items.push_back(std::move(s));
        area += part.netArea;
    }
    return problem;
}

RunResult runOne(const Options& o, const Reference& ref, int seed) {
    double area = 0.0;
    const StripProblem problem = problemOf(o.instances + "/" + ref.name + ".txt", ref.angles, area);
    StripOptions options;
    options.seed = static_cast<std::uint64_t>(seed);
    options.seconds = o.moves > 0 ? 0.0 : o.seconds;
    options.moves = o.moves;
    RunResult r;
    StripHooks hooks;
    hooks.improved = [&](double t, double) { r.lastImprovement = t; };
    StripCounters c;
    const auto start = std::chrono::steady_clock::now();
    const StripLayout layout = stripSearch(problem, options, hooks, &c);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.length = layout.length;
    r.efficiency = area / (layout.length * problem.width);
    r.moves = static_cast<double>(c.moves);
    r.evaluations = static_cast<double>(c.evaluations);
    r.queries = static_cast<double>(c.collisionQueries);
    r.separations = static_cast<double>(c.separations);
    r.successes = static_cast<double>(c.successes);
    r.feasible = stripLayoutFeasible(problem, layout) ? 1 : 0;
    std::filesystem::create_directories(o.out);
    const std::string json = o.out + "/" + ref.name + "_seed" + std::to_string(seed) + ".json";
    writeJson(json, problem, layout, r.efficiency);
    return r;
}

struct Task {
    const Reference* ref;
    int seed;
    pid_t pid = 0;
    int fd = -1;
    RunResult result;
    bool ok = false;
};

}  // namespace

int main(int argc, char** argv) {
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
        else if (a == "--jobs")
            o.jobs = std::max(1, std::atoi(value().c_str()));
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
        std::printf("bench_strip: no instances at %s, nothing to do\n", o.instances.c_str());
        return 0;
    }
    std::vector<Task> tasks;
    for (const Reference& ref : kInstances) {
        bool wanted = o.names.empty();
        for (const std::string& n : o.names)
            wanted = wanted || n == ref.name;
        if (!wanted) continue;
        for (int s = 1; s <= o.seeds; ++s)
            tasks.push_back(Task{&ref, s, 0, -1, RunResult{}, false});
    }
    std::printf("strip search, 1 process per run, %s, seeds 1..%d, %d runs at once\n",
                o.moves > 0 ? (std::to_string(o.moves) + " moves").c_str()
                            : (jsonNumber(o.seconds) + " s").c_str(),
                o.seeds, o.jobs);
    std::fflush(stdout);
    std::size_t next = 0, running = 0, done = 0;
    while (done < tasks.size()) {
        while (running < static_cast<std::size_t>(o.jobs) && next < tasks.size()) {
            Task& t = tasks[next++];
            int fds[2];
            if (pipe(fds) != 0) return 1;
            t.pid = fork();
            if (t.pid == 0) {
                close(fds[0]);
                const RunResult r = runOne(o, *t.ref, t.seed);
                (void)!write(fds[1], &r, sizeof r);
                _exit(0);
            }
            close(fds[1]);
            t.fd = fds[0];
            ++running;
        }
        int status = 0;
        const pid_t pid = wait(&status);
        for (Task& t : tasks)
            if (t.pid == pid && t.fd >= 0) {
                t.ok =
                    read(t.fd, &t.result, sizeof t.result) == static_cast<ssize_t>(sizeof t.result);
                close(t.fd);
                t.fd = -1;
            }
        --running;
        ++done;
    }
    const bool haveChecker = std::filesystem::exists(o.checker);
    std::printf("%-9s %6s %6s %6s | %7s %7s %7s %6s | %9s %9s %9s %6s %5s %s\n", "instance", "mean",
                "best", "worst", "default", "spr60s", "spr20m", "target", "moves/s", "evals/s",
                "queries/s", "t_last", "sep", "check");
    for (const Reference& ref : kInstances) {
        double sum = 0, best = 0, worst = 101, moves = 0, evals = 0, queries = 0, secs = 0,
               last = 0, seps = 0, wins = 0;
        int runs = 0, checked = 0, passed = 0;
        for (const Task& t : tasks) {
            if (t.ref != &ref || !t.ok) continue;
            const RunResult& r = t.result;
            const double e = 100.0 * r.efficiency;
            sum += e, best = std::max(best, e), worst = std::min(worst, e);
            moves += r.moves, evals += r.evaluations, queries += r.queries, secs += r.seconds;
            last += r.lastImprovement, seps += r.separations, wins += r.successes;
            ++runs;
            if (haveChecker && r.feasible) {
                const std::string json =
                    o.out + "/" + ref.name + "_seed" + std::to_string(t.seed) + ".json";
                const std::string cmd =
                    "/usr/bin/python3 " + o.checker + " " + json + " > " + json + ".check 2>&1";
                ++checked;
                passed += std::system(cmd.c_str()) == 0 ? 1 : 0;
            }
        }
        if (runs == 0) continue;
        std::printf(
            "%-9s %6.2f %6.2f %6.2f | %7.2f %7.2f %7.2f %6.1f | %9.0f %9.0f %9.0f %6.1f %5.0f "
            "%d/%d%s\n",
            ref.name, sum / runs, best, worst, ref.defaultSearch, ref.sparrow60, ref.sparrow1200,
            ref.target, moves / secs, evals / secs, queries / secs, last / runs, seps / runs,
            passed, runs, haveChecker ? "" : " (no checker)");
    }
    return 0;
}
