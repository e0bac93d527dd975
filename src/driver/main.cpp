// sheetnest: nests irregular parts on a rectangular sheet and searches, over MPI processes, for a
// placement order that uses the sheet well.
//
// The run: settings -> MPI start -> load the parts (every process) -> search (the master decides,
// every process evaluates its share) -> closing report -> the best layout drawn -> MPI end.
#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/failure.hpp"
#include "driver/mpi_evaluator.hpp"
#include "driver/part_listing.hpp"
#include "driver/platform.hpp"
#include "driver/progress_line.hpp"
#include "driver/record_ahead.hpp"
#include "driver/report_log.hpp"
#include "driver/run_trace.hpp"
#include "driver/run_watch.hpp"
#include "driver/same_job.hpp"
#include "driver/settings.hpp"
#include "driver/strip_memory.hpp"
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
#include "placement/layout_evaluator.hpp"
#include "placement/sheet_sequence.hpp"
#include "search/orders/search_loop.hpp"
#include "search/report_lines.hpp"
#include "web/serve_command.hpp"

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

// The warning of `count` parts: `one` for a single part, `many` for more (the English plural).
void warnOfParts(std::size_t count, Msg one, Msg many, const std::string& names) {
    warn(count == 1 ? one : many, {count, names});
}

// Warnings are the master's: every process reads the same job, and its warnings are told once.
void dropWarning(std::string_view) {}

RunInfo runInfo(const Settings& settings, const StripRunSettings& strip, bool severalSheets,
                int processes, double seconds) {
    RunInfo info;
    info.version = SHEETNEST_VERSION;
    if (settings.search == SearchStrategy::Strip) {
        info.strategy = "strip";
        info.seed = strip.seed;
        info.timeBudget = strip.seconds;
        info.moveBudget = strip.moves;
        info.team = stripTeamOf(strip.team, processes, severalSheets);
        info.teamGroups = info.team > 1 ? std::clamp(strip.teamGroups, 0, info.team) : 0;
    }
    info.iterations = settings.iterations;
    info.neighbours = settings.neighbours;
    info.step = settings.step;
    info.rotations = settings.rotations;
    info.processes = processes;
    info.seconds = seconds;
    return info;
}

int finish(int status) {
    trace::mark("finalize");
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    trace::write(rank);
    setMpiRunning(false);
    MPI_Finalize();
    return status;
}

}  // namespace

int run(int argc, char** argv) {
    ReportLog log;

    // The progress line's ticker is a second thread of the master; only the main thread calls MPI.
    trace::mark("main");
    int threadLevel = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &threadLevel);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const bool master = rank == 0;
    const Stopwatch stopwatch;
    trace::mark("started", rank, size);

    // Every process reads its own arguments (the same ones, unless started in MPMD form).
    const ParsedSettings parsed = parseSettings(argc, argv);
    const Settings& settings = parsed.settings;
    setLanguage(settings.language);
    installPlatform(settings.encoding.value_or(encodingFromEnvironment()));
    setMpiRunning(true);
    installFaultReporting(rank, size);
    if (!master) setWarningSink(&dropWarning);
    const int stop = !parsed.error.empty()               ? kBadCommandLine
                     : settings.help || settings.version ? kHelpOrVersion
                                                         : kGoOn;
    const StopDecision decision = decideStop(stop, master);
    if (decision.worst != kGoOn) {
        if (decision.speak && stop == kBadCommandLine) {
            const std::string text = say(Msg::CliLine, {parsed.errorText()});
            std::fprintf(stderr, "%s\n\n%s", text.c_str(), usageText().c_str());
        }
        if (decision.speak && stop == kHelpOrVersion && settings.help)
            std::fputs(usageText().c_str(), stdout);
        if (decision.speak && stop == kHelpOrVersion && settings.version)
            std::printf("%s\n", say(Msg::Version, {SHEETNEST_VERSION}).c_str());
        return finish(decision.worst == kBadCommandLine ? 1 : 0);
    }

    if (master && !parsed.stripOnlyIgnored.empty())
        warn(Msg::CliStripOptionsIgnored, {parsed.stripOnlyIgnored});
    if (master && parsed.inputIgnored) warn(Msg::CliInputIgnored);

    if (!settings.listParts.empty()) {
        // Read only: the parts are listed, nothing is nested, logged or drawn.
        // A listing that cannot be written is told like any failure of this process alone.
        const bool written = !master || runStep([&] {
            writeFileReplacing(settings.listParts, partListing(settings),
                               Msg::PartListingWriteFailed);
        });
        return finish(written ? 0 : 1);
    }

    // Every process loads the job; a failure is told once and ends the job with status 1.
    JobOptions options;
    options.rotations = settings.rotations;
    options.step = settings.step;
    options.spacing = settings.spacing;
    options.margin = settings.margin;
    std::optional<Job> loaded;
    if (!agreeOnStep(rank, size, [&] {
            loaded.emplace(
                settings.list.empty()
                    ? loadJob(settings.inputPath(), PartSource::PartFile, options)
                    : loadJob(settings.list, PartSource::PartDrawings, options, settings.drawing));
        })) {
        return finish(1);
    }
    trace::mark("loaded");
    const Job& job = *loaded;
    if (!sameJobEverywhere(job, settings, rank)) return finish(1);

    Stock stock;
    std::unique_ptr<SheetSequenceEvaluator> finalLayout;
    // The processes on this machine, which share its memory.
    const bool stripSearch = settings.search == SearchStrategy::Strip;
    int here = 1;
    if (stripSearch) {
        MPI_Comm local = MPI_COMM_NULL;
        MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &local);
        MPI_Comm_size(local, &here);
        MPI_Comm_free(&local);
    }
    const bool ready = agreeOnStep(rank, size, [&] {
        // The neighbour orders travel in one broadcast whose length is an int.
        if (static_cast<std::int64_t>(settings.neighbours) * job.partCount >= INT32_MAX) {
            fatal(Msg::NeighboursTooMany);
        }
        stock = stockOf(settings, job);
        if (stripSearch) checkStripMemory(job.partCount, here, availableBytes());
        // A grid too large is refused here, before any process lays out an order.
        checkGridSize(job.sheetLength, job.sheetWidth, job.placementStep);
        for (const StockSheet& sheet : stock.sheets)
            checkGridSize(sheet.length, sheet.width, job.placementStep);
        if (master) {
            finalLayout = std::make_unique<SheetSequenceEvaluator>(job, stock);
            log.open(settings.logPath());
        }
    });
    if (!ready) return finish(1);
    trace::mark("ready");

    // The progress line of the search, on the master's standard error only; console lines are
    // written aside it. A report line that cannot be written stops the search where it stands;
    // the failure is told once the processes have left it.
    std::optional<ProgressLine> progress;
    std::optional<Error> reportFailure;
    const auto guarded = [&reportFailure](const std::function<void()>& write) {
        if (reportFailure) return;
        try {
            write();
        } catch (const Error& error) {
            reportFailure = error;
        }
    };
    const Reporter report = [&log, &progress, &guarded](const std::string& line) {
        guarded([&] {
            if (progress) {
                progress->aside([&] { log.write(line); });
            } else {
                log.write(line);
            }
        });
    };
    SearchListeners listeners;
    if (settings.quiet) {
        listeners.neighbourLine = [&log, &guarded](const std::string& line) {
            guarded([&] { log.writeToLog(line); });
        };
    }
    listeners.stop = [&reportFailure] { return reportFailure.has_value(); };

    const bool severalSheets =
        !stock.sheets.empty() && !stock.isOneSheetOf(job.sheetLength, job.sheetWidth);
    // The parts too large for every sheet, named once here; the closing warning names only the
    // others left off.
    std::vector<bool> namedTooLarge(static_cast<std::size_t>(job.partCount), false);
    if (master) {
        std::vector<std::string> tooLarge;
        for (const Part& part : job.parts) {
            const auto n = static_cast<std::size_t>(part.partNo);
            if (n < finalLayout->tooLarge().size() && finalLayout->tooLarge()[n]) {
                tooLarge.push_back(part.name);
                if (n < namedTooLarge.size()) namedTooLarge[n] = true;
            }
        }
        if (!tooLarge.empty()) {
            if (severalSheets) {
                warnOfParts(tooLarge.size(), Msg::PartTooLargeForSheets,
                            Msg::PartsTooLargeForSheets, tally(tooLarge, " x"));
            } else {
                warnOfParts(tooLarge.size(), Msg::PartTooLargeForSheet, Msg::PartsTooLargeForSheet,
                            tally(tooLarge, " x"));
            }
        }
    }

    const bool strip = settings.search == SearchStrategy::Strip;
    const bool showProgress = master && settings.progress.value_or(isTerminal(stderr));
    PlacementRecord record;  // the layout to write (on the master)
    double seconds = 0.0;
    StripRunSettings stripSettings;
    if (strip) {
        stripSettings.moves = settings.moves;
        stripSettings.seconds = settings.seconds.value_or(settings.moves > 0 ? 0.0 : 60.0);
        stripSettings.seed = settings.seed;
        stripSettings.team = settings.team;
        stripSettings.teamGroups = settings.teamGroups;
    }
    // The progress file and the snapshot of the best layout so far, for programs that watch.
    RunWatch watch(master ? settings.progressFile : std::string(),
                   master ? settings.snapshot : std::string(),
                   runInfo(settings, stripSettings, severalSheets, size, 0.0));
    if (strip) {
        stripSettings.stock = stock;
        stripSettings.stop = listeners.stop;
        if (showProgress) {
            progress.emplace(stderr, 0.25, true);
            stripSettings.progress = [&progress](const StripProgress& p) { progress->update(p); };
        }
        if (watch.active())
            stripSettings.watch = watch.stripListener(stripSettings.seconds, stopwatch);
        StripRunOutcome found = runStripSearch(job, stripSettings, rank, size, report, master);
        if (progress) progress->finish();
        seconds = stopwatch.elapsedSeconds();
        if (master) record = std::move(found.record);
    } else {
        SearchSettings search;
        search.iterations = settings.iterations;
        search.neighbours = settings.neighbours;
        if (showProgress) {
            progress.emplace(stderr, 0.25);
            listeners.progress = [&progress](const SearchProgress& p) { progress->update(p); };
        }
        if (watch.active()) {
            listeners.progress = watch.orderListener(
                listeners.progress,
                [&finalLayout](const std::vector<std::int32_t>& order) {
                    PlacementRecord best;
                    finalLayout->evaluate(order, &best);
                    return best;
                },
                stopwatch);
        }
        // Over several processes the master lays out the best order's record aside during the
        // last iteration; one process stays on one core.
        std::optional<RecordAhead> ahead;
        if (master && size > 1) {
            ahead.emplace(job, stock);
            listeners.progress = ahead->listener(std::move(listeners.progress));
        }
        trace::mark("search");
        const SearchOutcome outcome =
            searchOverProcesses(job, stock, search, report, rank, size, listeners);
        trace::mark("searched");
        if (progress) progress->finish();
        seconds = stopwatch.elapsedSeconds();
        if (master && !reportFailure) {
            if (ahead) {
                record = ahead->take(outcome.current.order, *finalLayout);
            } else {
                finalLayout->evaluate(outcome.current.order, &record);
            }
        }
        trace::mark("recorded");
    }
    progress.reset();

    // The master closes the run: its report, the check of the layout and the files. The other
    // processes wait for the status it ends with.
    int status = 0;
    if (master) {
        const bool closed = !reportFailure && runStep([&] {
            const std::string time = timeLine(seconds);
            report(conclusionLine());
            report(drawingHintLine());
            report(time);
            if (reportFailure) return;
            // Nothing is written of a layout that fails the check of its own.
            const std::string fault = layoutFault(record, {job.spacing, job.margin});
            if (!fault.empty()) fatal(Msg::FinalCheckFailed, {fault});
            trace::mark("checked");
            if (settings.polylineLayout) {
                writePolylineLayout(record, settings.layoutPath(), settings.drawing.sheetUnit);
            } else {
                writeLayout(record, settings.layoutPath());
            }
            if (!settings.polylineCopy.empty())
                writePolylineLayout(record, settings.polylineCopy, settings.drawing.sheetUnit);
            if (!settings.svg.empty()) writeSvg(record, settings.svg);
            if (!settings.json.empty())
                writeJson(record, runInfo(settings, stripSettings, severalSheets, size, seconds),
                          settings.json);
            watch.written(record);
            report(bestLine(record.usedLength, record.result.efficiency));
            if (severalSheets) {
                for (std::size_t s = 0; s < record.sheets.size(); ++s) {
                    const SheetRecord& sheet = record.sheets[s];
                    report(sheetLine(static_cast<std::int32_t>(s + 1), sheet.length, sheet.width,
                                     sheet.partCount, sheet.usedLength, sheet.efficiency));
                }
            }
            std::vector<std::string> missing;
            std::vector<std::string> notNamed;  // left off, and not named as too large
            for (const PlacedPart& part : record.parts) {
                if (part.placed) continue;
                missing.push_back(part.name);
                const auto n = static_cast<std::size_t>(part.partNo);
                if (n >= namedTooLarge.size() || !namedTooLarge[n]) notNamed.push_back(part.name);
            }
            if (!missing.empty()) {
                report(
                    unplacedLine(static_cast<std::int32_t>(missing.size()), tally(missing, " ")));
                if (reportFailure) return;
                if (!notNamed.empty()) {
                    if (severalSheets) {
                        warnOfParts(notNamed.size(), Msg::PartLeftOffSheets,
                                    Msg::PartsLeftOffSheets, tally(notNamed, " x"));
                    } else {
                        warnOfParts(notNamed.size(), Msg::PartLeftOffSheet, Msg::PartsLeftOffSheet,
                                    tally(notNamed, " x"));
                    }
                }
                status = kPartsLeftOff;
            }
            if (reportFailure) return;
            log.close();
            trace::mark("written");
        });
        if (reportFailure) tellError(*reportFailure);
        if (!closed || reportFailure) status = 1;
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return finish(status);
}

namespace {

// A failure that escaped the agreed steps: one process met it alone.
[[noreturn]] void fail(const Error& error) {
    failAlone(error);
}

}  // namespace

int main(int argc, char** argv) {
    // The web app is a program of its own that runs this one for each job; it never starts MPI.
    if (argc > 1 && std::string_view(argv[1]) == "serve") return serveCommand(argc - 1, argv + 1);
    try {
        return run(argc, argv);
    } catch (const Error& error) {
        fail(error);
    } catch (const std::bad_alloc&) {
        // A part file of very many parts, or very many neighbour orders of many parts.
        fail(Error(say(Msg::OutOfMemory), Error::Shown::Warning));
    }
}
