// The console-and-log reporter of the master.
//
// Every failure to pass a line on ends the run with a message naming the log (or the console)
// and the reason: a log that cannot be opened, a full disk, a pipe that no process reads, a
// reader that goes away or one that stops taking lines. A line that could only be written in
// part is taken back out of a log file, so the log never ends in half a line.
#pragma once

#include <chrono>
#include <string>

#include "geometry/messages.hpp"

namespace sheetnest {

class ReportLog {
  public:
    // How long a line may wait for the reader of a log that is a pipe.
    static constexpr std::chrono::milliseconds kStallLimit{10000};

    explicit ReportLog(std::chrono::milliseconds stallLimit = kStallLimit);
    ~ReportLog();
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    // Opens the log for appending, created when missing. A pipe is opened without waiting for
    // a reader: a pipe without one is refused. From here on a reader of the console or the log
    // that goes away is a failed write, not the end of the process by SIGPIPE.
    void open(const std::string& path);
    // The line to standard output, then the same line to the log, each flushed.
    void write(const std::string& line);
    // The line to the log only.
    void writeToLog(const std::string& line);
    // Closes the log; a failure to close it is a failure to write it.
    void close();

  private:
    [[noreturn]] void fail(Msg what, const std::string& reason) const;
    void writeBytes(const std::string& bytes);

    std::chrono::milliseconds stallLimit_;
    std::string path_;
    int fd_ = -1;
    bool regularFile_ = false;
};

}  // namespace sheetnest
