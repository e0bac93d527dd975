// Every process reads its own copy of the job; the search runs in lock step only when all read
// the same parts and got the same search settings. A part file that differs on one host, or an
// MPMD start with other options on some processes, would otherwise hang the job or end it with an
// MPI error and no word of the cause.
#pragma once

#include <array>
#include <cstdint>

#include "driver/settings.hpp"

namespace sheetnest {

class Job;

// A summary of what must agree between the processes: the sheet, the parts (count, names, areas,
// vertices) and the settings that shape the search and the layouts.
using JobFingerprint = std::array<double, 14>;
JobFingerprint jobFingerprint(const Job& job, const Settings& settings);

// Compares every process's fingerprint with the master's (one broadcast and one reduction, all
// processes). When any differs, each differing process names itself and its host in a warning
// and false is returned on every process: the job ends with status 1.
bool sameJobEverywhere(const Job& job, const Settings& settings, int rank);

}  // namespace sheetnest
