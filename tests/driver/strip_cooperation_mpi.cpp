// The strip search over the processes of an MPI job (run under mpiexec with a few processes):
// with a move budget every way the chains can work together (teams too) gives the same layout on
// every run, and a strip layout that holds every part. Exit status 0 when all cases pass.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/strip_run.hpp"
#include "input/load_job.hpp"

using namespace sheetnest;

namespace {

// CTest counts this exit status as a skip (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

// The shared instances: SHEETNEST_SHARED, else the folder beside the repository.
std::string sharedInstance(const char* name) {
    const char* given = std::getenv("SHEETNEST_SHARED");
    const std::filesystem::path dir(given != nullptr && *given != 0 ? given : SHEETNEST_SHARED_DIR);
    const std::filesystem::path file = dir / "instances" / name;
    return std::filesystem::exists(file) ? file.string() : std::string();
}

bool sameRecord(const PlacementRecord& a, const PlacementRecord& b) {
    if (a.parts.size() != b.parts.size() || a.usedLength != b.usedLength) return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const PlacedPart &p = a.parts[i], &q = b.parts[i];
        if (p.placed != q.placed || p.rotation != q.rotation || p.mirrored != q.mirrored ||
            p.dx != q.dx || p.dy != q.dy)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const bool master = rank == 0;
    const std::string instance = sharedInstance("fu.txt");
    if (instance.empty()) {
        if (master) std::printf("skipped: the shared instances are not here\n");
        MPI_Finalize();
        return kSkipped;
    }
    JobOptions jobOptions;
    jobOptions.rotations = 4;
    const Job job = loadJob(instance, PartSource::PartFile, jobOptions);
    const Reporter quiet = [](const std::string&) {};
    struct Case {
        const char* what;
        void (*set)(StripRunSettings&);
    };
    const Case cases[] = {
        {"the chains keep their own course", [](StripRunSettings&) {}},
        {"the chains follow the best", [](StripRunSettings& s) { s.follow = true; }},
        {"chains left behind or stuck take the best, shrink steps by rank",
         [](StripRunSettings& s) {
             s.adoptGap = 0.002;
             s.adoptStall = 600;
             s.stepSpread = 8.0;
         }},
        // Three processes: a team of two and a chain alone.
        {"teams of two split the items of each round", [](StripRunSettings& s) { s.team = 2; }},
        {"teams of two split the passes of each iteration",
         [](StripRunSettings& s) {
             s.team = 2;
             s.teamPasses = true;
         }},
        {"one team of all processes", [](StripRunSettings& s) { s.team = 64; }},
        // Groups whose rounds meet within each group, the exchanges with the other processes
        // made once a pass is through: beside a chain alone, and as one team of all.
        {"a team of two in two groups beside a chain alone",
         [](StripRunSettings& s) {
             s.team = 2;
             s.teamGroups = 2;
         }},
        {"one team of all processes in two groups",
         [](StripRunSettings& s) {
             s.team = 64;
             s.teamGroups = 2;
         }},
    };
    int failures = 0;
    for (const Case& c : cases) {
        PlacementRecord runs[2];
        bool fellBack = false;
        for (PlacementRecord& r : runs) {
            StripRunSettings settings;
            settings.seconds = 0.0;
            settings.moves = 4000;
            settings.seed = 3;
            settings.meetMoves = 100;
            settings.shareMoves = 300;
            c.set(settings);
            StripRunOutcome outcome = runStripSearch(job, settings, MPI_COMM_WORLD, quiet, master);
            fellBack = fellBack || outcome.fellBack;
            r = std::move(outcome.record);
        }
        if (!master) continue;
        const bool same = sameRecord(runs[0], runs[1]);
        // The strip layout itself, which passed the exact test, not the grid layout instead.
        const bool whole = runs[0].result.unplaced == 0 && !runs[0].parts.empty() && !fellBack;
        std::printf("%s: %s, %s (%d processes, efficiency %.4f)\n", c.what,
                    same ? "repeats" : "DIFFERS", whole ? "every part placed" : "PARTS LEFT OFF",
                    size, runs[0].result.efficiency);
        failures += same && whole ? 0 : 1;
    }
    MPI_Bcast(&failures, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return failures == 0 ? 0 : 1;
}
