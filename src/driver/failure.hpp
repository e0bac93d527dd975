// The one place where a failure is told and the job ended.
//
// A failure every process meets alike (the settings, the part file, the drawings, the stock file,
// a file the master cannot write) is agreed on by all processes and told once, by the master;
// the job then ends with its status through MPI_Finalize, without an abort. A fault only one
// process meets (a file only its host cannot read, a process that dies) is told by that process,
// naming itself and its host, and the whole job ends at once.
#pragma once

#include <functional>
#include <string>

#include "geometry/diagnostics.hpp"

namespace sheetnest {

// Tells `error` on this process as its kind asks (the warning box on standard error, a console
// line, a line on standard error), `prefix` before its text.
void tellError(const Error& error, const std::string& prefix = "");

// "process r on host h: ", in the report language and encoding.
std::string processPrefix(int rank);

// Runs `step` on every process and agrees on its outcome: true when it succeeded everywhere.
// Otherwise the failure is told once, by the master when it failed, else by the lowest process
// that failed (naming itself, its host and how many others failed), and false is returned on
// every process. Collective over MPI_COMM_WORLD.
bool agreeOnStep(int rank, int size, const std::function<void()>& step);

// Runs `step` on this process alone; a failure is told (without naming the process) and false
// returned.
bool runStep(const std::function<void()>& step);

// Notes the process's rank and the job's size for the messages of faults met alone, and has a
// process that dies of a signal say which it is before it goes.
void installFaultReporting(int rank, int size);

// A fault this process meets alone: told with the process and host when there are several, then
// the whole job ends.
[[noreturn]] void failAlone(const Error& error);

}  // namespace sheetnest
