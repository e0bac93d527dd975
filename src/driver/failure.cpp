/*
 * Turns a failed step into a value, so that the processes can compare outcomes before one of them
 * prints the message. runStep and agreeOnStep both catch through failureOf and print through
 * tellError; the second adds reductions that choose the speaker. failAlone relies on the rank and
 * size kept by installFaultReporting, and names no process until that has run. A death by signal
 * bypasses tellError and writes text prepared in advance.
 */
#include "driver/failure.hpp"

#include <mpi.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "driver/platform.hpp"

namespace sheetnest {

namespace {

int gRank = 0;
int gSize = 1;
// The message of a process that dies of a signal, made before: a signal handler cannot format.
std::string gDiedBefore;  // up to the signal number
std::string gDiedAfter;   // after it

// A write may take only part of the bytes, so the loop goes on from where it stopped; an error or
// a zero return ends it quietly.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Restoring the default action before raising again makes the process still die of the same
// signal, so its parent sees the true cause.
extern "C" void onFatalSignal(int signal) {
    writeAll(STDERR_FILENO, gDiedBefore.data(), gDiedBefore.size());
    char digits[12];
    int n = 0;
    // Digits are stored lowest first and written backwards: 15 is kept as 5, 1. The test on n
    // gives 0 its one digit.
    for (int v = signal; n == 0 || v > 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0)
        writeAll(STDERR_FILENO, &digits[--n], 1);
    writeAll(STDERR_FILENO, gDiedAfter.data(), gDiedAfter.size());
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string hostName() {
    // The last byte stays zero, out of gethostname's reach, so a cut name is still terminated.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "?";
    return name;
}

}  // namespace

void tellError(const Error& error, const std::string& prefix) {
    std::string line;
    std::FILE* stream = stderr;
    switch (error.shown()) {
        case Error::Shown::Warning:
            line = say(Msg::WarningPrefix) + prefix + error.message() + "\n";
            break;
        case Error::Shown::ConsoleLine:
            std::fflush(stderr);
            line = prefix + error.message() + "\n";
            stream = stdout;
            break;
        case Error::Shown::ErrorLine:
            line = prefix + error.message() + "\n";
            break;
        case Error::Shown::Silent:
            return;
    }
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

std::string processPrefix(int rank) {
    return say(Msg::ProcessPrefix, {rank, hostName()});
}

namespace {

std::optional<Error> failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Error& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return Error(say(Msg::OutOfMemory), Error::Shown::Warning);
    }
    return std::nullopt;
}

}  // namespace

bool runStep(const std::function<void()>& step) {
    const std::optional<Error> failure = failureOf(step);
    if (failure) tellError(*failure);
    return !failure;
}

bool agreeOnStep(int rank, int size, const std::function<void()>& step) {
    const std::optional<Error> failure = failureOf(step);
    // Success counts as `size`, above every rank, so the minimum is the lowest failed rank. With 4
    // processes and ranks 1 and 3 failing, the values 4, 1, 4, 3 give 1; rank 1 speaks and reports
    // 1 other.
    int mine = failure ? rank : size;
    int least = size;
    MPI_Allreduce(&mine, &least, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (least == size) return true;
    int failed = failure ? 1 : 0;
    int count = 0;
    MPI_Allreduce(&failed, &count, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    if (rank == least) {
        std::string prefix;
        if (rank != 0) {
            prefix = count > 1 ? say(Msg::ProcessPrefixOthers, {rank, hostName(), count - 1})
                               : processPrefix(rank);
        }
        tellError(*failure, prefix);
    }
    return false;
}

void installFaultReporting(int rank, int size) {
    gRank = rank;
    gSize = size;
    const std::string text = say(Msg::ProcessDied, {rank, hostName(), "\x01"});
    // The placeholder byte marks where the handler puts the signal number; the texts must be ready
    // before the handlers are installed.
    const std::size_t mark = text.find('\x01');
    gDiedBefore = text.substr(0, mark);
    gDiedAfter = (mark == std::string::npos ? std::string() : text.substr(mark + 1)) + "\n";
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::signal(s, &onFatalSignal);
}

void failAlone(const Error& error) {
    tellError(error, gSize > 1 ? processPrefix(gRank) : std::string());
    endJobOnFailure();
}

}  // namespace sheetnest
