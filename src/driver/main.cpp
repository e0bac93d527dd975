// sheetnest: nests irregular parts on a rectangular sheet and searches, over MPI processes, for a
// placement order that uses the sheet well.
//
// The run: settings -> MPI start -> load the parts (every process) -> search (the master decides,
// every process evaluates its share) -> closing report -> the best layout drawn -> MPI end.
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "driver/mpi_evaluator.hpp"
#include "driver/platform.hpp"
#include "driver/report_log.hpp"
#include "driver/same_job.hpp"
#include "driver/settings.hpp"
#include "geometry/diagnostics.hpp"
#include "input/load_job.hpp"
#include "job/job.hpp"
#include "output/layout_drawing.hpp"
#include "output/svg_writer.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/report_lines.hpp"
#include "search/search_loop.hpp"

using namespace sheetnest;

namespace {

// Why a process stops before loading; the larger reason wins for the whole job.
constexpr int kGoOn = 0;
constexpr int kHelpOrVersion = 1;
constexpr int kBadCommandLine = 2;

struct StopDecision {
    int worst = kGoOn;   // the reason the whole job stops for, kGoOn when it goes on
    bool speak = false;  // whether this process prints its text
};

// All processes stop together, or none does: one that stopped alone would leave the others
// waiting for it in their first collective call. The master speaks for the job when it has the
// winning reason, otherwise every process that has it does.
StopDecision decideStop(int stop, bool master) {
    StopDecision d;
    MPI_Allreduce(&stop, &d.worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    int masterStop = stop;
    MPI_Bcast(&masterStop, 1, MPI_INT, 0, MPI_COMM_WORLD);
    d.speak = stop == d.worst && (master || masterStop != d.worst);
    return d;
}

int finish(int status) {
    setMpiRunning(false);
    MPI_Finalize();
    return status;
}

}  // namespace

int run(int argc, char** argv) {
    ReportLog log;

    MPI_Init(&argc, &argv);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const bool master = rank == 0;
    const Stopwatch stopwatch;

    // Every process reads its own arguments (the same ones, unless started in MPMD form).
    const ParsedSettings parsed = parseSettings(argc, argv);
    const Settings& settings = parsed.settings;
    installPlatform(settings.encoding.value_or(encodingFromEnvironment()));
    setMpiRunning(true);
    const int stop = !parsed.error.empty()               ? kBadCommandLine
                     : settings.help || settings.version ? kHelpOrVersion
                                                         : kGoOn;
    const StopDecision decision = decideStop(stop, master);
    if (decision.worst != kGoOn) {
        if (decision.speak && stop == kBadCommandLine)
            std::fprintf(stderr, "sheetnest: %s\n\n%s", parsed.error.c_str(), usageText().c_str());
        if (decision.speak && stop == kHelpOrVersion && settings.help)
            std::fputs(usageText().c_str(), stdout);
        if (decision.speak && stop == kHelpOrVersion && settings.version)
            std::printf("sheetnest %s\n", SHEETNEST_VERSION);
        return finish(decision.worst == kBadCommandLine ? 1 : 0);
    }

    JobOptions options;
    options.rotations = settings.rotations;
    options.step = settings.step;
    options.spacing = settings.spacing;
    options.margin = settings.margin;
    const Job job = settings.list.empty()
                        ? loadJob(settings.inputPath(), PartSource::PartFile, options)
                        : loadJob(settings.list, PartSource::PartDrawings, options);
    MPI_Barrier(MPI_COMM_WORLD);
    requireSameJobEverywhere(job, settings, rank);
    // The neighbour orders travel in one broadcast whose length is an int.
    if (static_cast<std::int64_t>(settings.neighbours) * job.partCount >= INT32_MAX) {
        fatal(localText("邻域序列数与零件数之积过大, 请减少--neighbours!"));
    }

    if (master && !log.open(settings.logPath())) {
        std::fputs("report2 file open error!\n", stderr);
        fatalSilently();
    }
    const Reporter report = [&log](const std::string& line) { log.write(line); };

    SearchSettings search;
    search.iterations = settings.iterations;
    search.neighbours = settings.neighbours;
    Evaluator evaluator = mpiEvaluator(job, rank, size);
    const SearchOutcome outcome = runSearch(job, search, evaluator, report, master);

    const std::string time = timeLine(stopwatch.elapsedSeconds());
    if (master) {
        const double sheetWidth = job.sheetBox.yMax - job.sheetBox.yMin;
        report(conclusionLine());
        report(drawingHintLine());
        report(time);
        PlacementRecord record;
        LayoutEvaluator(job).evaluate(outcome.current.order, &record);
        writeLayout(record, settings.layoutPath());
        if (!settings.svg.empty()) writeSvg(record, settings.svg);
        report(bestLine(outcome.best.usedLength(sheetWidth), outcome.best.efficiency));
        log.close();
    }
    return finish(0);
}

namespace {

// The one place where a failure is told and the job ended.
[[noreturn]] void fail(const Error& error) {
    switch (error.shown()) {
        case Error::Shown::Warning:
            warn(error.message());
            break;
        case Error::Shown::ConsoleLine:
            std::printf("%s\n", error.message());
            break;
        case Error::Shown::Silent:
            break;
    }
    endJobOnFailure();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Error& error) {
        fail(error);
    } catch (const std::bad_alloc&) {
        // A part file of very many parts, or very many neighbour orders of many parts.
        fail(Error(localText("内存不足!"), Error::Shown::Warning));
    }
}
