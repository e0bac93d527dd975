// sheetnest: nests irregular parts on a rectangular sheet and searches, over MPI processes, for a
// placement order that uses the sheet well.
//
// The run: settings -> MPI start -> load the parts (every process) -> search (the master decides,
// every process evaluates its share) -> closing report -> the best layout drawn -> MPI end.
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/mpi_evaluator.hpp"
#include "driver/platform.hpp"
#include "driver/progress_line.hpp"
#include "driver/report_log.hpp"
#include "driver/same_job.hpp"
#include "driver/settings.hpp"
#include "driver/strip_run.hpp"
#include "geometry/diagnostics.hpp"
#include "input/load_job.hpp"
#include "input/stock_file.hpp"
#include "job/job.hpp"
#include "job/stock.hpp"
#include "output/json_writer.hpp"
#include "output/layout_drawing.hpp"
#include "output/polyline_layout.hpp"
#include "output/svg_writer.hpp"
#include "placement/feasibility.hpp"
#include "placement/sheet_sequence.hpp"
#include "search/report_lines.hpp"
#include "search/orders/search_loop.hpp"

using namespace sheetnest;

namespace {

// Why a process stops before loading; the larger reason wins for the whole job.
constexpr int kGoOn = 0;
constexpr int kHelpOrVersion = 1;
constexpr int kBadCommandLine = 2;

// The exit status of a completed run that left parts off.
constexpr int kPartsLeftOff = 2;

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

// The sheets of the run: the stock file's, then those --sheets asks for, of the part file's size.
Stock stockOf(const Settings& settings, const Job& job) {
    Stock stock;
    if (!settings.stock.empty()) stock = readStockFile(settings.stock);
    if (settings.sheetsAsNeeded) {
        stock.sheets.push_back({job.sheetLength, job.sheetWidth, kAsNeeded});
    } else if (settings.sheets > 0) {
        stock.sheets.push_back({job.sheetLength, job.sheetWidth, settings.sheets});
    }
    return stock;
}

// "name count" for each name, in the order the names first come, joined by ", ".
template <typename Names>
std::string tally(const Names& names, const char* separator) {
    std::vector<std::pair<std::string, std::int32_t>> counts;
    for (const std::string& name : names) {
        bool known = false;
        for (auto& entry : counts) {
            if (entry.first == name) {
                ++entry.second;
                known = true;
                break;
            }
        }
        if (!known) counts.emplace_back(name, 1);
    }
    std::string text;
    for (const auto& [name, count] : counts) {
        if (!text.empty()) text += ", ";
        text += name + separator + std::to_string(count);
    }
    return text;
}

std::string partsWord(std::size_t count) {
    return count == 1 ? " part" : " parts";
}

int finish(int status) {
    setMpiRunning(false);
    MPI_Finalize();
    return status;
}

}  // namespace

int run(int argc, char** argv) {
    ReportLog log;

    // The progress line's ticker is a second thread of the master; only the main thread calls MPI.
    int threadLevel = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &threadLevel);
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
    const Job job =
        settings.list.empty()
            ? loadJob(settings.inputPath(), PartSource::PartFile, options)
            : loadJob(settings.list, PartSource::PartDrawings, options, settings.drawing);
    MPI_Barrier(MPI_COMM_WORLD);
    requireSameJobEverywhere(job, settings, rank);
    // The neighbour orders travel in one broadcast whose length is an int.
    if (static_cast<std::int64_t>(settings.neighbours) * job.partCount >= INT32_MAX) {
        fatal(localText("邻域序列数与零件数之积过大, 请减少--neighbours!"));
    }

    if (master) log.open(settings.logPath());
    // The progress line of the search, on the master's standard error only; console lines are
    // written aside it.
    std::optional<ProgressLine> progress;
    const Reporter report = [&log, &progress](const std::string& line) {
        if (progress) {
            progress->aside([&] { log.write(line); });
        } else {
            log.write(line);
        }
    };
    SearchListeners listeners;
    if (settings.quiet) {
        listeners.neighbourLine = [&log](const std::string& line) { log.writeToLog(line); };
    }

    const Stock stock = stockOf(settings, job);
    const bool severalSheets =
        !stock.sheets.empty() && !stock.isOneSheetOf(job.sheetLength, job.sheetWidth);
    std::unique_ptr<SheetSequenceEvaluator> finalLayout;
    if (master) {
        finalLayout = std::make_unique<SheetSequenceEvaluator>(job, stock);
        std::vector<std::string> tooLarge;
        for (const Part& part : job.parts) {
            const auto n = static_cast<std::size_t>(part.partNo);
            if (n < finalLayout->tooLarge().size() && finalLayout->tooLarge()[n]) {
                tooLarge.push_back(part.name);
            }
        }
        if (!tooLarge.empty()) {
            warn(std::to_string(tooLarge.size()) + partsWord(tooLarge.size()) +
                 (severalSheets ? " larger than every sheet" : " larger than the sheet") +
                 " in every orientation, left off: " + tally(tooLarge, " x"));
        }
    }

    const bool strip = settings.search == SearchStrategy::Strip;
    PlacementRecord record;  // the layout to write (on the master)
    double seconds = 0.0;
    if (strip) {
        StripRunSettings stripSettings;
        stripSettings.moves = settings.moves;
        stripSettings.seconds = settings.seconds.value_or(settings.moves > 0 ? 0.0 : 60.0);
        stripSettings.seed = settings.seed;
        stripSettings.stock = stock;
        StripRunOutcome found = runStripSearch(job, stripSettings, rank, size, report, master);
        seconds = stopwatch.elapsedSeconds();
        if (master) record = std::move(found.record);
    } else {
        SearchSettings search;
        search.iterations = settings.iterations;
        search.neighbours = settings.neighbours;
        if (master && settings.progress.value_or(isTerminal(stderr))) {
            progress.emplace(stderr, 0.25);
            listeners.progress = [&progress](const SearchProgress& p) { progress->update(p); };
        }
        const SearchOutcome outcome =
            searchOverProcesses(job, stock, search, report, rank, size, listeners);
        if (progress) progress->finish();
        seconds = stopwatch.elapsedSeconds();
        if (master) finalLayout->evaluate(outcome.current.order, &record);
    }

    const std::string time = timeLine(seconds);
    std::int32_t leftOff = 0;
    if (master) {
        report(conclusionLine());
        report(drawingHintLine());
        report(time);
        // Nothing is written of a layout that fails the check of its own.
        const std::string fault = layoutFault(record, {job.spacing, job.margin});
        if (!fault.empty())
            fatal("the layout failed the final check, nothing is written: " + fault);
        if (settings.polylineLayout) {
            writePolylineLayout(record, settings.layoutPath(), settings.drawing.sheetUnit);
        } else {
            writeLayout(record, settings.layoutPath());
        }
        if (!settings.svg.empty()) writeSvg(record, settings.svg);
        if (!settings.json.empty()) {
            RunInfo info;
            info.version = SHEETNEST_VERSION;
            if (strip) info.strategy = "strip";
            info.iterations = settings.iterations;
            info.neighbours = settings.neighbours;
            info.rotations = settings.rotations;
            info.step = settings.step;
            info.processes = size;
            info.seconds = seconds;
            writeJson(record, info, settings.json);
        }
        report(bestLine(record.usedLength, record.result.efficiency));
        if (severalSheets) {
            for (std::size_t s = 0; s < record.sheets.size(); ++s) {
                const SheetRecord& sheet = record.sheets[s];
                report(sheetLine(static_cast<std::int32_t>(s + 1), sheet.length, sheet.width,
                                 sheet.partCount, sheet.usedLength, sheet.efficiency));
            }
        }
        std::vector<std::string> missing;
        for (const PlacedPart& part : record.parts) {
            if (!part.placed) missing.push_back(part.name);
        }
        leftOff = static_cast<std::int32_t>(missing.size());
        if (leftOff > 0) {
            report(unplacedLine(leftOff, tally(missing, " ")));
            warn(std::to_string(leftOff) + partsWord(missing.size()) +
                 (leftOff == 1 ? " does" : " do") +
                 (severalSheets ? " not fit on the sheets: " : " not fit on the sheet: ") +
                 tally(missing, " x"));
        }
        log.close();
    }
    MPI_Bcast(&leftOff, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return finish(leftOff > 0 ? kPartsLeftOff : 0);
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
