// Timings of a run for the benchmarks, off unless the environment variable SHEETNEST_TRACE names
// a file prefix: every process then keeps a list of stamped events (the phases of the run, and
// in the order search each order handed out, laid out and taken back) and writes it at its end
// to PREFIX.RANK, one event a line: "seconds what a b cpu". The seconds are of the system's
// monotonic clock, the same for every process of one machine; cpu is the processor time of the
// thread that marked the event, which the machine's other work does not stretch. Nothing of a
// run changes with it.
#pragma once

#include <cstdint>

namespace sheetnest::trace {

// Whether the run keeps a trace (decided once, at the first call).
bool on();
// Records an event when the trace is on; `what` is a literal. Safe from any thread.
void mark(const char* what, std::int64_t a = -1, std::int64_t b = -1);
// Writes the events of this process (rank), when the trace is on.
void write(int rank);

}  // namespace sheetnest::trace
