// The console-and-log reporter of the master.
#pragma once

#include <cstdio>
#include <string>

namespace sheetnest {

class ReportLog {
  public:
    // Opens the log for appending; false when it cannot be opened.
    bool open(const std::string& path);
    ~ReportLog();
    // The line to standard output, then the same line to the log, each flushed.
    void write(const std::string& line);
    // The line to the log only.
    void writeToLog(const std::string& line);
    void close();

  private:
    std::FILE* log_ = nullptr;
};

}  // namespace sheetnest
