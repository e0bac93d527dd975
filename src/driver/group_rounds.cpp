/*
 * Exchanges slots through a ring of kDepth send buffers, indexed by two running counters: post
 * fills the next buffer and starts its sends, take receives the oldest round. The counters'
 * difference is the number of rounds under way.
 */
#include "driver/group_rounds.hpp"

#include <stdexcept>

namespace sheetnest {

GroupRounds::GroupRounds(MPI_Comm group) : comm_(group) {
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
    requests_.assign(static_cast<std::size_t>(kDepth * size_), MPI_REQUEST_NULL);
}

void GroupRounds::post(const StripTeamSlot& mine) {
    if (posted_ - taken_ >= kDepth)
        throw std::logic_error("strip search: more group rounds under way than kept");
    const int b = static_cast<int>(posted_ % kDepth);
    MPI_Request* requests = &requests_[static_cast<std::size_t>(b * size_)];
    // The buffer's last round has been taken, so its sends are through or nearly.
    MPI_Waitall(size_, requests, MPI_STATUSES_IGNORE);
    // MPI may read this buffer until its sends complete, so it is overwritten only after the wait.
    sent_[b] = mine;
    for (int r = 0; r < size_; ++r)
        if (r != rank_)
            MPI_Isend(&sent_[b], kTeamSlotValues, MPI_DOUBLE, r, kTag, comm_, &requests[r]);
    ++posted_;
}

// All rounds share one tag; MPI keeps messages from one sender in order, so each receive matches
// the oldest round not yet taken.
void GroupRounds::take(StripTeamSlot* all) {
    if (taken_ >= posted_) throw std::logic_error("strip search: a group round taken unposted");
    const int b = static_cast<int>(taken_ % kDepth);
    for (int r = 0; r < size_; ++r) {
        if (r == rank_)
            all[r] = sent_[b];
        else
            MPI_Recv(&all[r], kTeamSlotValues, MPI_DOUBLE, r, kTag, comm_, MPI_STATUS_IGNORE);
    }
    ++taken_;
}

void GroupRounds::finish() {
    MPI_Waitall(static_cast<int>(requests_.size()), requests_.data(), MPI_STATUSES_IGNORE);
}

}  // namespace sheetnest
