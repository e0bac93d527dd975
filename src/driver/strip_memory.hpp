// The memory the strip search takes, told before it starts: it scores every pair of items and
// keeps their weights and two copies of the scores, so what it takes grows with the square of the
// parts, and a job of thousands of parts on many processes of one machine can need more than the
// machine has. Past that the system kills a process without a word; this tells the user first.
#pragma once

#include <cstdint>

namespace sheetnest {

// What one process of the strip search takes at least for `parts` parts, in bytes (measured: 2.58
// GB for 9,000 squares, 382 MB for 2,970 parts of 5 to 10 vertices with their grid layout).
double stripSearchBytes(std::int64_t parts);

// The memory free for new work on this machine, in bytes: the system's estimate of what it can
// give without swapping, less when a memory limit of this process's control group is nearer (its
// page cache not counted as used); -1 when the system does not say.
double availableBytes();

// Refuses a strip search whose `processesHere` processes on this machine would take more than
// `available` bytes (not checked when `available` < 0).
void checkStripMemory(std::int64_t parts, int processesHere, double available);

}  // namespace sheetnest
