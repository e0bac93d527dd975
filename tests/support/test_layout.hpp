// A job and the evaluator that lays it out, held together for the placement and search tests:
// the job can be set up piece by piece (sheet, parts) before the evaluator first looks at it, and
// the evaluator is made afresh whenever the job changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "job/job.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/orders/sequence.hpp"

namespace sheetnest::testing {

class TestLayout {
  public:
    // --- the job
    void setSheet(double length, double width, double step) {
        job_.sheetLength = length;
        job_.sheetWidth = width;
        job_.sheet.set(length, width, 10.0);
        job_.sheetBox = {0.0, length, 0.0, width};
        job_.placementStep = step;
        evaluator_.reset();
    }
    void load(const std::string& path, PartSource source, std::int32_t rotations, double step) {
        job_ = loadJob(path, source, JobOptions{rotations, step});
        evaluator_.reset();
    }
    // The job's own parts (as loaded), to change before the evaluator is made.
    PartList& jobParts() {
        evaluator_.reset();
        return job_.parts;
    }
    const Job& job() const { return job_; }
    const Box& sheetBox() const { return job_.sheetBox; }
    double sheetWidth() const { return job_.sheetWidth; }
    std::int32_t partCount() const { return job_.partCount; }
    std::int32_t rotationCount() const { return job_.rotationCount; }
    double totalPartArea() const { return job_.totalPartArea(); }

    // --- the evaluator and its working state
    LayoutEvaluator& evaluator() {
        if (!evaluator_) evaluator_.emplace(job_);
        return *evaluator_;
    }
    PartList& parts() { return evaluator().parts(); }
    CandidateList& candidates() { return evaluator().grid(); }
    std::vector<TypeCursor>& typeCursors() { return evaluator().typeCursors(); }

    void resetCandidates() { evaluator().resetCandidates(); }
    void removeCovered(const Part& part) { evaluator().removeCovered(part); }
    bool fitsInLayout(const Part& part) { return evaluator().fitsInLayout(part); }
    bool trialFits(const Part& trial) { return evaluator().trialFits(trial); }
    void placePart(Part& part) { evaluator().placePart(part); }
    void slideLeft(Part& part) { evaluator().slideLeft(part); }
    void slideDown(Part& part) { evaluator().slideDown(part); }
    double computeEfficiency() { return evaluator().computeEfficiency(); }
    void restore() { evaluator().restore(); }

    // Lays out `sequence` and gives its efficiency; with `restore` the parts go back where the
    // job has them, else they stay where they went.
    double evaluate(const Sequence& sequence, bool restore) {
        if (restore) return evaluator().evaluate(sequence.order).efficiency;
        evaluator().layOut(sequence.order);
        return evaluator().measure().efficiency;
    }

  private:
    Job job_;
    std::optional<LayoutEvaluator> evaluator_;
};

}  // namespace sheetnest::testing
