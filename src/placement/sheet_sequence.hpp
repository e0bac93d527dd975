// Laying out one placement order over a sequence of sheets: the parts go onto the first sheet as
// on a single one, those left over onto the next sheet in their order, and so on, until every
// part lies or the sheets run out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/layout_evaluator.hpp"
#include "placement/placement_record.hpp"

namespace sheetnest {

class SheetSequenceEvaluator {
  public:
    // `stock` lists the sheets in the order they are used; the job's own sheet when it is empty.
    SheetSequenceEvaluator(const Job& job, const Stock& stock);

    EvaluationResult evaluate(const PartOrder& order, PlacementRecord* record = nullptr);

    // Asked before each part is placed, on every sheet: true gives the evaluation up, and its
    // result is of no use; abandoned() says so until the next evaluation.
    void setAbandon(const std::function<bool()>& abandon);
    bool abandoned() const { return abandoned_; }

    // By part number: parts that fit on none of the sheets in any orientation.
    const std::vector<char>& tooLarge() const { return tooLarge_; }

  private:
    struct Size {
        double length, width;
        const Job* job;
        std::unique_ptr<LayoutEvaluator> layout;
    };
    std::int32_t sizeOfSheet(std::int64_t sheet) const;  // -1 past the last sheet

    const Job& job_;
    Stock stock_;
    bool single_ = true;                // the job's one sheet: evaluations are the plain ones
    std::deque<Job> jobs_;              // the job on each other sheet size
    std::vector<Size> sizes_;           // by distinct size, in the order of first use
    std::vector<std::int32_t> sizeOf_;  // stock entry -> size index
    std::vector<char> tooLarge_;
    std::int64_t countedSheets_ = 0;  // the sheets of the entries with a count
    PartOrder remaining_, next_;      // scratch of one evaluation
    std::vector<char> placedHere_;
    bool abandoned_ = false;
};

}  // namespace sheetnest
