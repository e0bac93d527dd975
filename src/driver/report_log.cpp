#include "driver/report_log.hpp"

namespace sheetnest {

bool ReportLog::open(const std::string& path) {
    log_ = std::fopen(path.c_str(), "ab");
    return log_ != nullptr;
}

ReportLog::~ReportLog() {
    close();
}

void ReportLog::write(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    writeToLog(line);
}

void ReportLog::writeToLog(const std::string& line) {
    if (log_ != nullptr) {
        std::fwrite(line.data(), 1, line.size(), log_);
        std::fputc('\n', log_);
        std::fflush(log_);
    }
}

void ReportLog::close() {
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
}

}  // namespace sheetnest
