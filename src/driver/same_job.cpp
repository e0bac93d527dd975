#include "driver/same_job.hpp"

#include <mpi.h>
#include <unistd.h>

#include <string>

#include "driver/failure.hpp"
#include "geometry/diagnostics.hpp"
#include "job/job.hpp"

namespace sheetnest {

namespace {

// FNV-1a over the names, kept to 52 bits so that it is exact as a double.
void hashName(std::uint64_t& hash, const std::string& name) {
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= 0xff;  // keeps "ab" + "c" apart from "a" + "bc"
    hash *= 1099511628211ull;
}

void addLoop(const Polygon& loop, double& vertices, double& sumX, double& sumY) {
    for (const Point& p : loop.points) {
        vertices += 1.0;
        sumX += p.x;
        sumY += p.y;
    }
}

}  // namespace

JobFingerprint jobFingerprint(const Job& job, const Settings& settings) {
    std::uint64_t names = 14695981039346656037ull;
    double vertices = 0.0;
    double sumX = 0.0;
    double sumY = 0.0;
    for (const Part& part : job.parts) {
        hashName(names, part.name);
        addLoop(part.outLoop, vertices, sumX, sumY);
        for (const Polygon& hole : part.innerLoops)
            addLoop(hole, vertices, sumX, sumY);
    }
    return {static_cast<double>(job.partCount),
            static_cast<double>(job.partTypes.size()),
            job.sheetLength,
            job.sheetWidth,
            job.totalPartArea(),
            static_cast<double>(names & ((1ull << 52) - 1)),
            vertices + sumX + sumY,
            sumX - sumY,
            static_cast<double>(settings.iterations),
            static_cast<double>(settings.neighbours),
            static_cast<double>(settings.rotations),
            settings.step,
            settings.spacing,
            settings.margin};
}

bool sameJobEverywhere(const Job& job, const Settings& settings, int rank) {
    const JobFingerprint mine = jobFingerprint(job, settings);
    JobFingerprint master = mine;
    MPI_Bcast(master.data(), static_cast<int>(master.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    int differs = mine != master ? 1 : 0;
    int anyDiffers = 0;
    MPI_Allreduce(&differs, &anyDiffers, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (anyDiffers == 0) return true;
    // Every process learns it together, so none goes on into the search and the master writes
    // no report for a job that cannot run.
    if (differs != 0) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '?';
        tellError(
            Error(say(Msg::ProcessReadOtherJob, {rank, std::string(host)}), Error::Shown::Warning));
    }
    return false;
}

}  // namespace sheetnest
