/*
 * Keeps jobs in memory and on disk and runs them as child processes. create() prepares a folder
 * and queues the job; a runner thread takes it from the queue, and runOne starts the child,
 * watches it and records how it ended. Each change of state goes to the folder's job.json, from
 * which restore() rebuilds the table at the next start. The mutex guards the job table, the queue
 * and the closing flag, and functions ending in Locked expect it to be held. listParts stays
 * outside all this and runs its child in the calling thread.
 */
#include "web/job_store.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>
#include <tuple>

#include "web/child_process.hpp"
#include "web/folder_files.hpp"

namespace sheetnest::web {

using nlohmann::json;

namespace {

// Seconds since 1970 with a fraction, from the system clock, so the times kept in job.json still
// mean the same after a restart.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sortable by time and unique: 20261225-173301-4f2a.
std::string newId() {
    static std::mutex mutex;
    static std::string last;
    std::lock_guard<std::mutex> lock(mutex);
    std::random_device random;
    const std::time_t t = std::time(nullptr);
    // The stamp is in UTC, so ids do not step back when local time changes for winter. gmtime_r
    // fills the caller's own struct instead of the shared one that gmtime uses.
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string id;
    // The mask leaves 16 bits, which "%04x" writes as exactly four digits. Another tail is drawn
    // while the id equals the one given out just before.
    do {
        char tail[8];
        std::snprintf(tail, sizeof tail, "%04x", static_cast<unsigned>(random() & 0xffff));
        id = std::string(stamp) + "-" + tail;
    } while (id == last);
    last = id;
    return id;
}

// Accepts 1 to 64 letters, digits and hyphens. Dots and slashes are refused, so such an id names a
// folder directly below the store's own, and the ".parts-" folders of listParts never count as
// jobs.
bool plainId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    return true;
}

// What MPI's launcher adds when a process ends the job on a failure: not the program's words.
bool launcherNoise(const std::string& line) {
    // find() matches anywhere in the line, while rfind(text, 0) == 0 matches only at its start. A
    // line "EXIT CODE: 9" is dropped, but one that merely mentions an exit code further on is
    // kept.
    return line.find("MPI_Abort") != std::string::npos ||
           line.find("BAD TERMINATION") != std::string::npos ||
           line.find("YOUR APPLICATION TERMINATED") != std::string::npos ||
           line.find("=====") != std::string::npos || line.rfind("PID ", 0) == 0 ||
           line.rfind("RUNNING AT ", 0) == 0 || line.rfind("EXIT CODE: ", 0) == 0 ||
           line.rfind("CLEANING UP ", 0) == 0 || line.rfind("[proxy:", 0) == 0 ||
           line.rfind("[mpiexec@", 0) == 0;
}

// Gives the last `keep` lines worth showing, in their order. A file that cannot be read gives
// none.
std::vector<std::string> messageLines(const std::string& path, std::size_t keep) {
    std::vector<std::string> lines;
    const auto text = readWhole(path);
    if (!text) return lines;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || launcherNoise(line)) continue;
        lines.push_back(line);
    }
    // Cut only after blank lines and launcher lines are gone, so these use up none of the places.
    // With 50 lines left and a `keep` of 40, the first 10 are erased.
    if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<long>(keep));
    return lines;
}

// Gives null both for a missing text and for one that is no JSON, such as a line cut short. The
// `false` makes the parser return a discarded value instead of throwing.
json parsed(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    json value = json::parse(*text, nullptr, false);
    return value.is_discarded() ? json(nullptr) : value;
}

}  // namespace

JobStore::JobStore(StoreSettings settings) : settings_(std::move(settings)) {
    // Comes before the threads start, so restore() may fill the table and the queue without the
    // lock, and the runners find the restored jobs waiting.
    restore();
    // A setting of 0 or less still gives one runner; with none, queued jobs would never start.
    const int parallel = std::max(settings_.parallel, 1);
    for (int i = 0; i < parallel; ++i)
        runners_.emplace_back([this] { runner(); });
}

JobStore::~JobStore() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        for (auto& [id, entry] : jobs_) {
            if (entry.state == "running") entry.stopAsked = true;
        }
    }
    // The lock is released before this point because the runners need it to wake and finish. Each
    // join can take a little over three seconds, the time runOne gives a child before it kills it.
    wake_.notify_all();
    for (std::thread& t : runners_)
        t.join();
}

void JobStore::restore() {
    std::vector<std::string> ids = subfolders(settings_.folder);
    // Ids begin with their time, so sorting them puts the restored queue back in order of
    // creation, to the second.
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) {
        // What a parts listing left when the server ended in the middle of it.
        if (id.rfind(".parts-", 0) == 0) removeTree(folderOf(id));
        if (!plainId(id)) continue;
        const json state = parsed(readWhole(folderOf(id) + "/job.json"));
        // A folder without a readable job.json is passed over and left on disk.
        if (!state.is_object()) continue;
        Entry entry;
        entry.id = id;
        // The second argument of value() stands in for a missing key. A record without a state
        // counts as failed and so is not run.
        entry.state = state.value("state", "failed");
        entry.created = state.value("created", 0.0);
        entry.started = state.value("started", 0.0);
        entry.finished = state.value("finished", 0.0);
        entry.exitCode = state.value("exit", -1);
        entry.files = state.value("files", std::vector<std::string>{});
        entry.messages = state.value("messages", std::vector<std::string>{});
        entry.args = state.value("args", std::vector<std::string>{});
        if (entry.state == "running") {
            // The server ended while it ran: what it left is kept, the run is not taken up again.
            entry.state = "failed";
            entry.messages.push_back("the server stopped while the job ran");
            persistLocked(entry);
        }
        if (entry.state == "queued") queue_.push_back(id);
        jobs_[id] = entry;
    }
}

void JobStore::persistLocked(const Entry& entry) {
    // restore() reads these same keys, so the two must change together. The process id and the
    // stop request are not kept, as they mean nothing to a later server.
    const json state{
        {"id", entry.id},           {"state", entry.state},       {"created", entry.created},
        {"started", entry.started}, {"finished", entry.finished}, {"exit", entry.exitCode},
        {"files", entry.files},     {"messages", entry.messages}, {"args", entry.args}};
    writeAtomically(folderOf(entry.id) + "/job.json", state.dump(2) + "\n");
}

std::string JobStore::create(const std::vector<UploadedFile>& files, const json& options) {
    const std::string id = newId();
    const std::string folder = folderOf(id);
    if (!makeFolders(folder)) throw std::runtime_error("cannot make the job folder " + folder);
    Entry entry;
    entry.id = id;
    // The entry is not in the table yet, so removing the folder undoes all of a failed request,
    // whether it was refused or the disk failed. The exception goes on to the caller.
    try {
        entry.args = prepareJob(JobLayout{folder}, files, options);
    } catch (...) {
        removeTree(folder);
        throw;
    }
    for (const UploadedFile& file : files)
        entry.files.push_back(file.name);
    writeAtomically(folder + "/options.json", options.dump(2) + "\n");
    entry.state = "queued";
    entry.created = now();
    {
        // Table and queue are filled under one lock: a runner that found the id in the queue but
        // not in the table would make an empty entry for it through jobs_[id]. The files were
        // written before, so the lock is held only briefly.
        std::lock_guard<std::mutex> lock(mutex_);
        persistLocked(entry);
        jobs_[id] = entry;
        queue_.push_back(id);
    }
    wake_.notify_one();
    return id;
}

// Reads the job's files afresh at each call, so the progress is that of the moment. It is null
// until progress.jsonl has a line that parses.
json JobStore::summaryLocked(const Entry& entry) {
    json job{{"id", entry.id},           {"state", entry.state},       {"created", entry.created},
             {"started", entry.started}, {"finished", entry.finished}, {"files", entry.files}};
    const std::string folder = folderOf(entry.id);
    const json progress = parsed(lastLine(folder + "/progress.jsonl"));
    job["progress"] = progress;
    // Only a finished job shows figures from result.json, since a stopped or failed one may have
    // left that file behind too. "sheets" and "unplaced" are given as counts of elements, 0 when
    // the key is missing.
    if (entry.state == "done") {
        const json result = parsed(readWhole(folder + "/result.json"));
        if (result.is_object()) {
            job["length"] = result.value("length", json(nullptr));
            job["efficiency"] = result.value("efficiency", json(nullptr));
            job["sheets"] = result.contains("sheets") ? json(result["sheets"].size()) : json(0);
            job["unplaced"] =
                result.contains("unplaced") ? json(result["unplaced"].size()) : json(0);
        }
    }
    return job;
}

json JobStore::list() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Oldest first: the ids sort by the second only, their tails are random.
    std::vector<const Entry*> entries;
    for (const auto& [id, entry] : jobs_)
        entries.push_back(&entry);
    // Sorts pointers into the table, which stay valid because the lock is held until the list is
    // built. Two jobs created at the same moment fall back on their ids.
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) {
        return std::tie(a->created, a->id) < std::tie(b->created, b->id);
    });
    json jobs = json::array();
    for (const Entry* entry : entries)
        jobs.push_back(summaryLocked(*entry));
    return jobs;
}

// Gives null for an unknown id, and otherwise the summary with messages, options, result and
// downloads added.
json JobStore::describe(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return nullptr;
    const Entry& entry = it->second;
    json job = summaryLocked(entry);
    job["messages"] = entry.messages;
    const std::string folder = folderOf(id);
    job["options"] = parsed(readWhole(folder + "/options.json"));
    job["result"] =
        entry.state == "done" ? parsed(readWhole(folder + "/result.json")) : json(nullptr);
    json files = json::array();
    // Only files that can be read at this moment are offered. resultPath has the same six names,
    // and a name added here alone would be offered but not found there.
    for (const char* name : {"layout.dxf", "layout-polylines.dxf", "result.json", "layout.svg",
                             "snapshot.json", "Log.txt"}) {
        if (::access((folder + "/" + name).c_str(), R_OK) == 0) files.push_back(name);
    }
    job["downloads"] = files;
    return job;
}

// Returns false only for an unknown id. A job that has already ended is left as it is and still
// gives true.
bool JobStore::stop(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return false;
    Entry& entry = it->second;
    if (entry.state == "queued") {
        // Must happen under the same lock as the change of state; otherwise a runner could still
        // take the id and set the stopped job to running.
        std::erase(queue_, id);
        entry.state = "stopped";
        entry.finished = now();
        entry.messages.push_back("stopped before it started");
        persistLocked(entry);
    } else if (entry.state == "running") {
        // The runner sends the signals, once the child has started.
        entry.stopAsked = true;
    }
    return true;
}

// Only the names listed here are accepted, so `name` cannot lead to another folder. An empty
// result means no such job or file name. The file's presence is not tested, so a path can come
// back before the job has written it.
std::string JobStore::resultPath(const std::string& id, const std::string& name) {
    if (!plainId(id)) return "";
    for (const char* known : {"layout.dxf", "layout-polylines.dxf", "result.json", "layout.svg",
                              "snapshot.json", "Log.txt"}) {
        if (name == known) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (jobs_.count(id) == 0) return "";
            return folderOf(id) + "/" + name;
        }
    }
    return "";
}

std::vector<std::string> JobStore::command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    // With more than one process the launcher goes in front: 4 processes give mpiexec, "-n", "4",
    // the program and its arguments. With one or fewer the program is started directly.
    if (settings_.processes > 1) {
        argv = {settings_.mpiexec, "-n", std::to_string(settings_.processes)};
    }
    argv.push_back(settings_.program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void JobStore::runner() {
    for (;;) {
        std::string id;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is tested before each wait, so a job queued while this runner was busy
            // is not missed, and a wakeup without work goes back to waiting.
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // Tested before the queue, so at shutdown no further job is started even if some are
            // waiting.
            if (closing_) return;
            id = queue_.front();
            queue_.pop_front();
            // Running from here on: a stop that comes before the child has started is seen by
            // runOne once it has.
            Entry& entry = jobs_[id];
            entry.state = "running";
            entry.started = now();
            persistLocked(entry);
        }
        // Called after the lock is released, since a run can take long and every other call on the
        // store needs the mutex.
        runOne(id);
    }
}

void JobStore::runOne(const std::string& id) {
    const std::string folder = folderOf(id);
    std::vector<std::string> argv;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The arguments are copied under the lock, and the child is then started without it.
        argv = command(jobs_[id].args);
    }
    const std::optional<pid_t> pid =
        startChild({argv, folder + "/inputs", folder + "/console.txt", folder + "/errors.txt"});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& entry = jobs_[id];
        if (!pid) {
            entry.state = "failed";
            entry.finished = entry.started;
            entry.messages.push_back("the program could not be started");
            persistLocked(entry);
            return;
        }
        entry.pid = *pid;
    }
    std::optional<int> status;
    // 0 means no stop signal has been sent yet. This makes SIGTERM go out once, and its time
    // starts the three seconds until SIGKILL.
    double stopAskedAt = 0.0;
    while (!(status = childEnded(*pid))) {
        // Sleeps before taking the lock, so the mutex is free for nearly all of the wait. A stop
        // request is noticed within about 50 milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(mutex_);
        const Entry& entry = jobs_[id];
        if (entry.stopAsked && stopAskedAt == 0.0) {
            stopAskedAt = now();
            signalGroup(*pid, SIGTERM);
        }
        // A job that does not end on the polite signal is ended outright.
        if (stopAskedAt > 0.0 && now() - stopAskedAt > 3.0) signalGroup(*pid, SIGKILL);
    }
    // Whatever the child left of its group goes with it.
    signalGroup(*pid, SIGKILL);
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = jobs_[id];
    entry.pid = 0;
    entry.finished = now();
    entry.exitCode = *status;
    const bool result = ::access((folder + "/result.json").c_str(), R_OK) == 0;
    // A stop request outweighs the exit status: the job is "stopped" even if it happened to end by
    // itself with status 0. Its result files stay in the folder.
    if (entry.stopAsked) {
        entry.state = "stopped";
        entry.messages.push_back(closing_ ? "stopped: the server ended" : "stopped by request");
    } else {
        // Exit status 2: a layout was written, with parts left off.
        entry.state = (*status == 0 || *status == 2) && result ? "done" : "failed";
        // Taken over for finished jobs as well, so warnings of a run that succeeded are kept, up
        // to the last 40 lines.
        for (const std::string& line : messageLines(folder + "/errors.txt", 40))
            entry.messages.push_back(line);
        // A status above 128 is read as 128 plus the signal number: 139 gives signal 11.
        if (entry.state == "failed" && *status > 128) {
            // A crash: what the console shows last is the report, not the reason.
            entry.messages.push_back("the program ended on signal " +
                                     std::to_string(*status - 128) + " (" +
                                     ::strsignal(*status - 128) + ")");
        } else if (entry.state == "failed") {
            for (const std::string& line : messageLines(folder + "/console.txt", 5))
                entry.messages.push_back(line);
            // Reached when neither errors.txt nor the console had a line to show, so that a failed
            // job still says something.
            if (entry.messages.empty())
                entry.messages.push_back("the program ended with status " +
                                         std::to_string(*status));
        }
    }
    persistLocked(entry);
}

// Waits in the calling thread and takes no lock. Gives the child's exit status, or 255 when it
// could not be started.
int JobStore::runToEnd(const std::vector<std::string>& argv, const std::string& folder,
                       double limit) {
    const std::optional<pid_t> pid =
        startChild({argv, folder + "/inputs", folder + "/console.txt", folder + "/errors.txt"});
    if (!pid) return 255;
    const double start = now();
    std::optional<int> status;
    while (!(status = childEnded(*pid))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Does not leave the loop: after the kill it goes on polling until the child is reported
        // as ended, so `status` is set when it is read below.
        if (now() - start > limit) signalGroup(*pid, SIGKILL);
    }
    signalGroup(*pid, SIGKILL);
    return *status;
}

json JobStore::listParts(const std::vector<UploadedFile>& files, const json& options) {
    // The leading dot keeps this folder apart from the jobs, as plainId refuses it. restore()
    // removes such folders by this prefix, so the two must agree.
    const std::string folder = settings_.folder + "/.parts-" + newId();
    if (!makeFolders(folder)) throw std::runtime_error("cannot make " + folder);
    json listing;
    try {
        const std::vector<std::string> args =
            prepareListing(folder, files, options, folder + "/parts.json");
        // Built by hand and not through command(), so the listing runs as a single process without
        // the launcher, however many processes the jobs use.
        std::vector<std::string> argv{settings_.program};
        argv.insert(argv.end(), args.begin(), args.end());
        const int status = runToEnd(argv, folder, 60.0);
        listing = parsed(readWhole(folder + "/parts.json"));
        // The file decides, not the exit status: a JSON object in parts.json is returned as it is.
        // Otherwise the call does not throw but returns an empty "drawings" list with the
        // program's messages under "error".
        if (!listing.is_object()) {
            std::string message;
            for (const std::string& line : messageLines(folder + "/errors.txt", 5))
                message += (message.empty() ? "" : "\n") + line;
            for (const std::string& line : messageLines(folder + "/console.txt", 5))
                message += (message.empty() ? "" : "\n") + line;
            if (message.empty())
                message = "the drawings could not be read (status " + std::to_string(status) + ")";
            listing = {{"drawings", json::array()}, {"error", message}};
        }
    } catch (...) {
        removeTree(folder);
        throw;
    }
    // Comes last because the listing and the messages are read from this folder. The catch block
    // above does the same for a request that failed.
    removeTree(folder);
    // The drawing names as uploaded (the listing has them as the list gave them).
    return listing;
}

}  // namespace sheetnest::web
