// The rounds of one group of a strip-search team (StripHooks::groupPost and groupTake) over
// point-to-point messages.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// A process sends its slot of a round to every other process of the group as soon as it has it,
// and receives the others' when it takes the round. Messages this small go out without the
// receiver's help, so a process that is ahead does not wait for one still finding its move
// (a collective would: every process must enter it for it to progress).
class GroupRounds {
  public:
    // `group`: the communicator of the group's processes (this one among them).
    explicit GroupRounds(MPI_Comm group);
    // Throws std::logic_error when kDepth rounds are under way already.
    void post(const StripTeamSlot& mine);
    // Every slot of the oldest round posted and not yet taken, in the order of the group's
    // processes; throws std::logic_error when there is none.
    void take(StripTeamSlot* all);
    // Waits for the sends under way; before the communicator is freed.
    void finish();

  private:
    static constexpr int kDepth = 2;  // rounds under way at most
    static constexpr int kTag = 17;
    MPI_Comm comm_;
    int rank_ = 0, size_ = 1;
    StripTeamSlot sent_[kDepth];
    std::vector<MPI_Request> requests_;  // kDepth x size_, this process's own entries null
    std::int64_t posted_ = 0, taken_ = 0;
};

}  // namespace sheetnest
