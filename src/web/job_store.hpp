// The jobs of the web app: each in a folder of its own under the jobs folder, run one after the
// other (or a few at a time) as child processes of the program, and found again from their
// folders when the server starts anew.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "web/job_request.hpp"

namespace sheetnest::web {

struct StoreSettings {
    std::string folder;               // the jobs folder (absolute)
    std::string program;              // the program to run (absolute)
    std::string mpiexec = "mpiexec";  // used when processes > 1
    int processes = 1;
    int parallel = 1;  // jobs that run at once
};

class JobStore {
  public:
    explicit JobStore(StoreSettings settings);
    ~JobStore();
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    // Makes the job's folder and queues it; returns its id. Throws BadRequest.
    std::string create(const std::vector<UploadedFile>& files, const nlohmann::json& options);
    // The list, oldest first: id, state, times, files and the result's figures.
    nlohmann::json list();
    // The job in full; null when there is no such job.
    nlohmann::json describe(const std::string& id);
    // Stops a queued or running job; false when there is no such job.
    bool stop(const std::string& id);
    // The path of a result file of the job, "" when there is none of that name.
    std::string resultPath(const std::string& id, const std::string& name);
    // Lists the parts of uploaded files (a child run of --list-parts in a scratch folder).
    nlohmann::json listParts(const std::vector<UploadedFile>& files, const nlohmann::json& options);

  private:
    struct Entry {
        std::string id;
        std::string state;  // queued, running, done, failed, stopped
        double created = 0, started = 0, finished = 0;
        int exitCode = -1;
        std::vector<std::string> files;
        std::vector<std::string> messages;
        std::vector<std::string> args;  // after the program's name
        pid_t pid = 0;
        bool stopAsked = false;
    };

    void restore();
    void persistLocked(const Entry& entry);
    nlohmann::json summaryLocked(const Entry& entry);
    std::string folderOf(const std::string& id) const { return settings_.folder + "/" + id; }
    std::vector<std::string> command(const std::vector<std::string>& args) const;
    void runner();
    void runOne(const std::string& id);
    // Runs `argv` in `folder` to its end, `limit` seconds at most; its exit status.
    int runToEnd(const std::vector<std::string>& argv, const std::string& folder, double limit);

    StoreSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Entry> jobs_;
    std::deque<std::string> queue_;
    bool closing_ = false;
    std::vector<std::thread> runners_;
};

}  // namespace sheetnest::web
