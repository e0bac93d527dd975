#include "driver/report_log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "geometry/diagnostics.hpp"
#include "geometry/number_format.hpp"

namespace sheetnest {

ReportLog::ReportLog(std::chrono::milliseconds stallLimit) : stallLimit_(stallLimit) {}

ReportLog::~ReportLog() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {}  // namespace

// The failures of the log are told on standard error in one piece, as the open failure always
// was, without the warning box.
void ReportLog::fail(Msg what, const std::string& reason) const {
    fatalOnStandardError(say(what, {path_, reason}));
}

void ReportLog::open(const std::string& path) {
    path_ = path;
    ::signal(SIGPIPE, SIG_IGN);
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        struct stat info {};
        const bool pipe = ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
        std::string reason = std::strerror(error);
        if (pipe && error == ENXIO) reason = say(Msg::PipeWithoutReader, {reason});
        fail(Msg::LogOpenFailed, reason);
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(Msg::LogOpenFailed, std::strerror(errno));
    regularFile_ = S_ISREG(info.st_mode);
    // Only a pipe (or a socket) keeps the non-blocking mode, so that a write to it can give up;
    // a terminal or a device is written as it always was.
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            fail(Msg::LogOpenFailed, std::strerror(errno));
        }
    }
}

void ReportLog::writeBytes(const std::string& bytes) {
    const off_t before = regularFile_ ? ::lseek(fd_, 0, SEEK_END) : -1;
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        const int error = written == 0 ? ENOSPC : errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            pollfd ready{fd_, POLLOUT, 0};
            const int r = ::poll(&ready, 1, static_cast<int>(stallLimit_.count()));
            if (r == 0) {
                fail(Msg::LogWriteFailed,
                     say(Msg::PipeReaderStalled,
                         {formatG(static_cast<double>(stallLimit_.count()) / 1000)}));
            }
            continue;  // ready, or a reader gone that the next write reports
        }
        // The part of the line that was written is taken back out of a log file.
        if (before >= 0 && left < bytes.size()) {
            if (::ftruncate(fd_, before) != 0) {
                // nothing more can be done: the reason of the write is the one reported
            }
        }
        fail(Msg::LogWriteFailed, std::strerror(error));
    }
}

void ReportLog::write(const std::string& line) {
    const bool shown = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!shown) {
        const int error = errno;
        std::clearerr(stdout);
        fatalOnStandardError(say(Msg::ConsoleWriteFailed, {std::strerror(error)}));
    }
    writeToLog(line);
}

void ReportLog::writeToLog(const std::string& line) {
    if (fd_ >= 0) writeBytes(line + "\n");
}

void ReportLog::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(Msg::LogWriteFailed, std::strerror(errno));
}

}  // namespace sheetnest
