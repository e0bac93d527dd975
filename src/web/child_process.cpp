#include "web/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace sheetnest::web {

std::optional<pid_t> startChild(const ChildStart& start) {
    if (start.argv.empty()) return std::nullopt;
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    for (const std::string& arg : start.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int out =
        ::open(start.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err =
        ::open(start.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) {
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
        if (in >= 0) ::close(in);
        return std::nullopt;
    }
    const pid_t server = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
#ifdef __linux__
        // A job ends with the server, however the server ends (killed, say): the child is told
        // by a SIGTERM, which mpiexec passes on to its processes. A server gone already before
        // this line leaves the child to the init process: it stops at once.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != server) ::_exit(125);
#endif
        // The server's threads hold its stop signals blocked for the one thread that waits for
        // them, and a child would inherit that through exec: the job's own stop (SIGTERM) would
        // then wait for the SIGKILL after it, and the one above would never come through.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::chdir(start.folder.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    if (pid < 0) return std::nullopt;
    // Also here, so that the group exists before anyone signals it.
    ::setpgid(pid, pid);
    return pid;
}

std::optional<int> childEnded(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    if (r < 0) return 255;  // not our child (any more): nothing to wait for
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

void signalGroup(pid_t pid, int signal) {
    if (pid > 0) ::kill(-pid, signal);
}

}  // namespace sheetnest::web
