#include "driver/mpi_evaluator.hpp"

#include <mpi.h>

#include <memory>
#include <vector>

#include "placement/sheet_sequence.hpp"

namespace sheetnest {

namespace {

// The measures of one result as they travel: efficiency, placed area, unplaced parts, sheets.
constexpr int kResultValues = 4;

}  // namespace

RowShare rowShare(std::int32_t rowCount, std::int32_t rank, std::int32_t size) {
    const std::int32_t base = rowCount / size;
    const std::int32_t extra = rowCount % size;
    RowShare share;
    share.first = base * rank + (rank < extra ? rank : extra);
    share.count = base + (rank < extra ? 1 : 0);
    return share;
}

Evaluator mpiEvaluator(const Job& job, const Stock& stock, std::int32_t rank, std::int32_t size) {
    struct State {
        State(const Job& j, const Stock& s) : layout(j, s) {}
        SheetSequenceEvaluator layout;
        std::vector<std::int32_t> rows;  // the count of orders, then the orders
        std::vector<double> local;
        std::vector<double> all;
        std::vector<int> counts, offsets;
        PartOrder order;
    };
    auto state = std::make_shared<State>(job, stock);
    const std::int32_t partCount = job.partCount;

    Evaluator evaluator;
    evaluator.evaluate = [state, partCount, rank, size](const std::vector<Sequence>& batch,
                                                        std::int32_t count,
                                                        std::vector<EvaluationResult>& results) {
        // The master's batch goes to every process in one broadcast of its length and one of
        // its orders.
        std::int32_t rowCount = count;
        MPI_Bcast(&rowCount, 1, MPI_INT, 0, MPI_COMM_WORLD);
        std::vector<std::int32_t>& rows = state->rows;
        rows.resize(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(partCount));
        if (rank == 0) {
            for (std::int32_t k = 0; k < rowCount; ++k) {
                std::copy(batch[static_cast<std::size_t>(k)].order.begin(),
                          batch[static_cast<std::size_t>(k)].order.end(),
                          rows.begin() + static_cast<std::ptrdiff_t>(k) * partCount);
            }
        }
        if (!rows.empty()) {
            MPI_Bcast(rows.data(), static_cast<int>(rows.size()), MPI_INT, 0, MPI_COMM_WORLD);
        }

        const RowShare mine = rowShare(rowCount, rank, size);
        state->local.resize(static_cast<std::size_t>(mine.count) * kResultValues);
        for (std::int32_t s = 0; s < mine.count; ++s) {
            const auto from =
                rows.begin() + static_cast<std::ptrdiff_t>(mine.first + s) * partCount;
            state->order.assign(from, from + partCount);
            const EvaluationResult r = state->layout.evaluate(state->order);
            double* out = state->local.data() + static_cast<std::ptrdiff_t>(s) * kResultValues;
            out[0] = r.efficiency;
            out[1] = r.placedArea;
            out[2] = static_cast<double>(r.unplaced);
            out[3] = static_cast<double>(r.sheets);
        }

        state->counts.resize(static_cast<std::size_t>(size));
        state->offsets.resize(static_cast<std::size_t>(size));
        for (std::int32_t q = 0; q < size; ++q) {
            const RowShare theirs = rowShare(rowCount, q, size);
            state->counts[static_cast<std::size_t>(q)] = theirs.count * kResultValues;
            state->offsets[static_cast<std::size_t>(q)] = theirs.first * kResultValues;
        }
        state->all.resize(static_cast<std::size_t>(rowCount) * kResultValues);
        MPI_Gatherv(state->local.data(), mine.count * kResultValues, MPI_DOUBLE, state->all.data(),
                    state->counts.data(), state->offsets.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD);
        if (rank == 0) {
            if (results.size() < static_cast<std::size_t>(rowCount)) {
                results.resize(static_cast<std::size_t>(rowCount));
            }
            for (std::int32_t k = 0; k < rowCount; ++k) {
                const double* in =
                    state->all.data() + static_cast<std::ptrdiff_t>(k) * kResultValues;
                EvaluationResult& r = results[static_cast<std::size_t>(k)];
                r.efficiency = in[0];
                r.placedArea = in[1];
                r.unplaced = static_cast<std::int32_t>(in[2]);
                r.sheets = static_cast<std::int32_t>(in[3]);
            }
        }
        return rowCount;
    };
    return evaluator;
}

}  // namespace sheetnest
