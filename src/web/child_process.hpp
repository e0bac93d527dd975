// A program started from an argument vector (never through a shell), in a folder of its own and
// a process group of its own, so that it can be stopped with everything it started.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sheetnest::web {

struct ChildStart {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
    std::string folder;             // the working folder
    std::string stdoutPath;         // files that take its standard output and error
    std::string stderrPath;
};

// The child's process id (its group's too); unset when it could not be started.
std::optional<pid_t> startChild(const ChildStart& start);

// The child's exit: its exit status, or 128 + the signal that ended it; unset while it runs.
std::optional<int> childEnded(pid_t pid);

// Sends `signal` to the child's whole process group.
void signalGroup(pid_t pid, int signal);

}  // namespace sheetnest::web
