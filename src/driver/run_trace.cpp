/*
 * Collects time-stamped events in one process-wide list and dumps them to one file per rank. The
 * environment is read when the list is first used and the prefix does not change after that, so it
 * is tested without the lock; events are added and written out under the mutex.
 */
#include "driver/run_trace.hpp"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace sheetnest::trace {

namespace {

struct Event {
    double seconds;
    double cpu;  // of the thread that marked it
    // The pointer is kept, not the text, so it must stay valid until write().
    const char* what;
    std::int64_t a, b;
};

struct Trace {
    Trace() {
        const char* value = std::getenv("SHEETNEST_TRACE");
        if (value != nullptr && *value != '\0') {
            prefix = value;
            events.reserve(1 << 16);
        }
    }
    std::string prefix;
    std::mutex mutex;
    std::vector<Event> events;
};

Trace& theTrace() {
    static Trace trace;
    return trace;
}

}  // namespace

bool on() {
    return !theTrace().prefix.empty();
}

void mark(const char* what, std::int64_t a, std::int64_t b) {
    Trace& t = theTrace();
    if (t.prefix.empty()) return;
    // Both clocks are read before the lock is taken, so waiting for other threads does not shift
    // the stamps.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::lock_guard<std::mutex> lock(t.mutex);
    t.events.push_back({seconds,
                        static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9,
                        what, a, b});
}

void write(int rank) {
    Trace& t = theTrace();
    if (t.prefix.empty()) return;
    const std::string path = t.prefix + "." + std::to_string(rank);
    std::FILE* file = std::fopen(path.c_str(), "w");
    // A file that cannot be opened costs the trace, not the run.
    if (file == nullptr) return;
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const Event& e : t.events)
        std::fprintf(file, "%.6f %s %lld %lld %.6f\n", e.seconds, e.what,
                     static_cast<long long>(e.a), static_cast<long long>(e.b), e.cpu);
    std::fclose(file);
}

}  // namespace sheetnest::trace
