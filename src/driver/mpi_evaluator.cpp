#include "driver/mpi_evaluator.hpp"

#include <mpi.h>

#include <memory>
#include <vector>

#include "job/nest_job.hpp"

namespace sheetnest {

namespace {

constexpr int kResultTag = 1;

}  // namespace

RowShare rowShare(std::int32_t rowCount, std::int32_t rank, std::int32_t size) {
    const std::int32_t base = rowCount / size;
    RowShare share;
    share.first = base * rank;
    share.count = rank == size - 1 ? rowCount - base * (size - 1) : base;
    return share;
}

Evaluator mpiEvaluator(NestJob& job, std::int32_t rowCount, std::int32_t rank, std::int32_t size) {
    struct State {
        std::vector<std::int32_t> buffer;  // the count of real rows, then the rows
        std::vector<double> local;
        Sequence sequence;
    };
    auto state = std::make_shared<State>();
    const RowShare mine = rowShare(rowCount, rank, size);
    state->local.resize(static_cast<std::size_t>(mine.count));

    Evaluator evaluator;
    evaluator.share = [state, &job, rowCount, rank](std::vector<std::int32_t>& rows,
                                                    std::int32_t validRows) {
        const std::size_t values = static_cast<std::size_t>(rowCount) * job.partCount;
        std::vector<std::int32_t>& buffer = state->buffer;
        buffer.resize(values + 1);
        if (rank == 0) {
            buffer[0] = validRows;
            std::copy(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(values),
                      buffer.begin() + 1);
        }
        MPI_Bcast(buffer.data(), static_cast<int>(buffer.size()), MPI_INT, 0, MPI_COMM_WORLD);
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank != 0) std::copy(buffer.begin() + 1, buffer.end(), rows.begin());
        return buffer[0];
    };
    evaluator.evaluate = [state, &job, mine, rowCount, rank, size](
                             const std::vector<std::int32_t>& rows, std::int32_t validRows,
                             std::vector<double>& results) {
        for (std::int32_t s = 0; s < mine.count; ++s) {
            const std::int32_t row = mine.first + s;
            double e = 0;
            if (row < validRows) {
                state->sequence.assign(
                    rows.data() + static_cast<std::ptrdiff_t>(row) * job.partCount, job.partCount,
                    0);
                e = job.evaluate(state->sequence, true);
            }
            state->local[static_cast<std::size_t>(s)] = e;
        }
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank != 0) {
            MPI_Send(state->local.data(), mine.count, MPI_DOUBLE, 0, kResultTag, MPI_COMM_WORLD);
        } else {
            for (std::int32_t q = 1; q < size; ++q) {
                const RowShare theirs = rowShare(rowCount, q, size);
                MPI_Recv(results.data() + theirs.first, theirs.count, MPI_DOUBLE, q, kResultTag,
                         MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            }
            std::copy(state->local.begin(), state->local.end(), results.begin());
        }
        MPI_Barrier(MPI_COMM_WORLD);
    };
    evaluator.barrier = [] { MPI_Barrier(MPI_COMM_WORLD); };
    return evaluator;
}

}  // namespace sheetnest
