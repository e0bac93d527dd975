// sheetnest: nests irregular parts on a rectangular sheet and searches, over MPI processes, for a
// placement order that uses the sheet well.
//
// The run: settings -> MPI start -> load the parts (every process) -> search (the master decides,
// every process evaluates its share) -> closing report -> the best layout drawn -> MPI end.
#include <mpi.h>

#include <cstdio>
#include <string>

#include "driver/mpi_evaluator.hpp"
#include "driver/platform.hpp"
#include "driver/report_log.hpp"
#include "driver/settings.hpp"
#include "geometry/fatal.hpp"
#include "job/nest_job.hpp"
#include "output/svg_writer.hpp"
#include "search/report_lines.hpp"
#include "search/search_loop.hpp"

using namespace sheetnest;

namespace {

int finish(int status) {
    setMpiRunning(false);
    MPI_Finalize();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    ReportLog log;
    NestJob job;

    MPI_Init(&argc, &argv);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const bool master = rank == 0;
    const Stopwatch stopwatch;

    // Every process reads the same arguments; only the master speaks about them.
    const ParsedSettings parsed = parseSettings(argc, argv);
    const Settings& settings = parsed.settings;
    installPlatform(settings.encoding.value_or(encodingFromEnvironment()));
    setMpiRunning(true);
    if (!parsed.error.empty()) {
        if (master)
            std::fprintf(stderr, "sheetnest: %s\n\n%s", parsed.error.c_str(), usageText().c_str());
        return finish(1);
    }
    if (settings.help || settings.version) {
        if (master && settings.help) std::fputs(usageText().c_str(), stdout);
        if (master && settings.version) std::printf("sheetnest %s\n", SHEETNEST_VERSION);
        return finish(0);
    }

    if (settings.list.empty()) {
        job.load(settings.inputPath(), 1, settings.rotations, settings.step);
    } else {
        job.load(settings.list, 2, settings.rotations, settings.step);
    }
    MPI_Barrier(MPI_COMM_WORLD);

    if (master && !log.open(settings.logPath())) {
        std::fputs("report2 file open error!\n", stderr);
        fatalEnd();
    }
    const Reporter report = [&log](const std::string& line) { log.write(line); };

    SearchSettings search;
    search.iterations = settings.iterations;
    search.neighbours = settings.neighbours;
    Evaluator evaluator = mpiEvaluator(job, settings.neighbours, rank, size);
    const SearchOutcome outcome = runSearch(job, search, evaluator, report, master);

    const std::string time = timeLine(stopwatch.elapsedSeconds());
    if (master) {
        const double totalArea = job.totalPartArea();
        const double sheetWidth = job.sheetBox.yMax - job.sheetBox.yMin;
        report(conclusionLine());
        report(drawingHintLine());
        report(time);
        job.evaluate(outcome.current, false);
        job.writeLayout(settings.layoutPath());
        if (!settings.svg.empty()) writeSvg(job, settings.svg);
        report(bestLine(layoutLength(totalArea, outcome.best, sheetWidth), outcome.best));
        log.close();
    }
    return finish(0);
}
