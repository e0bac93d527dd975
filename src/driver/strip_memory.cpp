#include "driver/strip_memory.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/diagnostics.hpp"

namespace sheetnest {

namespace {

// Four values of 8 bytes a pair (its score, its weight, and the scores at the start and at the
// best of a separation iteration's passes): the least a job of so many parts takes.
constexpr double kBytesPerPair = 32.0;
constexpr double kBytesFixed = 30e6;

// A number of bytes as gigabytes with one decimal.
std::string gigabytes(double bytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", bytes / 1e9);
    return buffer;
}

// The first number of a file of one line (a control group's memory limit), or -1.
double numberIn(const char* path) {
    std::ifstream in(path);
    double value = -1.0;
    if (!(in >> value)) return -1.0;
    return value;
}

}  // namespace

double stripSearchBytes(std::int64_t parts) {
    const double n = static_cast<double>(parts);
    return kBytesFixed + kBytesPerPair * n * n;
}

double availableBytes() {
    double available = -1.0;
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (!line.starts_with("MemAvailable:")) continue;
        std::istringstream fields(line.substr(13));
        double kilobytes = 0.0;
        if (fields >> kilobytes) available = kilobytes * 1024.0;
        break;
    }
    // Version 2 control groups: a limit ("max" when there is none) and the group's own memory
    // (its "anon" figure: the page cache it also counts is given back on demand).
    const double limit = numberIn("/sys/fs/cgroup/memory.max");
    double used = -1.0;
    std::ifstream stat("/sys/fs/cgroup/memory.stat");
    while (std::getline(stat, line)) {
        if (!line.starts_with("anon ")) continue;
        std::istringstream fields(line.substr(5));
        if (!(fields >> used)) used = -1.0;
        break;
    }
    if (limit > 0 && used >= 0) {
        const double left = std::max(limit - used, 0.0);
        available = available < 0 ? left : std::min(available, left);
    }
    return available;
}

void checkStripMemory(std::int64_t parts, int processesHere, double available) {
    if (available < 0) return;
    const double need = stripSearchBytes(parts) * std::max(processesHere, 1);
    if (need <= available) return;
    fatal(Msg::StripMemory,
          {gigabytes(need), parts, std::int64_t{processesHere}, gigabytes(available)});
}

}  // namespace sheetnest
