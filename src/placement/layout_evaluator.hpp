// The working state of laying out one placement order, and the operations that do it: the
// candidate grid, the parts where they lie now, the type cursors and the scratch of the trials.
// Each evaluation starts from the job's parts and leaves them as it found them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "job/job.hpp"
#include "job/part_list.hpp"
#include "placement/candidate_list.hpp"
#include "placement/placement_record.hpp"

namespace sheetnest {

// Counters of the placement work, read by the benchmarks.
struct PlacementCounters {
    std::int64_t trials = 0;       // trial positions tested
    std::int64_t vertexTests = 0;  // part pairs that got past their boxes
};

// The lower bound of placement for the next part of one type: the candidate position at which
// the previous part of that type first fitted.
struct TypeCursor {
    std::string typeName;
    Point lastPosition;
};

// A placement order: part numbers, first placed first.
using PartOrder = std::vector<std::int32_t>;

class LayoutEvaluator {
  public:
    explicit LayoutEvaluator(const Job& job);

    // Lays out `order`, measures the layout, fills `record` when given, and puts every part back
    // where the job has it. Numbers of no part are passed over.
    EvaluationResult evaluate(const PartOrder& order, PlacementRecord* record = nullptr);

    // The steps of an evaluation, for the tests: lay out (the parts stay where they went),
    // measure, record, and put the parts back.
    void layOut(const PartOrder& order);
    EvaluationResult measure();
    PlacementRecord record() const;
    void restore();

    // By part number: true for a part larger than the sheet in every orientation, which no
    // evaluation tries to place.
    const std::vector<char>& tooLarge() const { return tooLarge_; }

    // The working state, for the tests and the benchmarks.
    PartList& parts() { return parts_; }
    const PartList& parts() const { return parts_; }
    const CandidateList& grid() const { return candidates; }
    CandidateList& grid() { return candidates; }
    std::vector<TypeCursor>& typeCursors() { return cursors_; }
    PlacementCounters counters;

    // The placement operations. With a spacing, the overlap tests of a part are those of its
    // clearance against the clearances of the parts placed so far (parts still waiting are no
    // obstacle), the points a clearance covers leave the candidates, and a part moves with its
    // clearance. Every part's box must lie in the sheet less the margin.
    void resetCandidates();
    void removeCovered(const Part& part);
    bool fitsInLayout(const Part& part) const;
    // The test of the part itself, without the spacing.
    bool trialFits(const Part& trial) const;
    void placePart(Part& part);
    void slideLeft(Part& part);
    void slideDown(Part& part);
    void movePart(Part& part, double dx, double dy);
    double computeEfficiency();
    // With a spacing: the clearance of a part (by its number) where the part lies now.
    const Part& clearance(const Part& part) const {
        return clearances_[static_cast<std::size_t>(part.partNo)];
    }
    bool spaced() const { return spaced_; }

  private:
    // Working storage of placePart, kept between calls so that trials allocate nothing.
    struct PlacementScratch {
        std::vector<Part> turned;
        std::vector<Part> turnedClearances;  // with a spacing: the clearances of `turned`
        std::vector<Point> turnedCentroids;
        std::vector<const Part*> obstacles;  // the parts that can block a trial
        std::vector<Box> obstacleBoxes;      // their outer boxes, side by side
        std::size_t lastBlocker = 0;         // index into obstacles
        std::int32_t witness = -1;           // trial vertex last found inside the last blocker
        Polygon trialOut;                    // the trial's outer loop
        std::vector<Polygon> trialHoles;     // the trial's holes, moved when needed
        std::vector<char> inside, inHole;    // per grid row of one column: covered or not
    };

    void collectObstacles(const Part& part);
    // With a margin: takes the grid points outside the placement box out of the candidates.
    void removeMarginBand();
    // Whether `turned` moved by (dx, dy) fits: its box in the placement box, and `shape` (the
    // part itself, or with a spacing its clearance) moved with it apart from the obstacles.
    bool trialFitsAt(const Part& turned, const Part& shape, double dx, double dy);
    bool isPlaced(const Part& part) const {
        const auto number = static_cast<std::size_t>(part.partNo);
        return number < placed_.size() && placed_[number] != 0;
    }

    const Job& job_;
    // The job's sheet and options, read by every trial.
    const Box sheetBox;
    // Where every part's box must lie: the sheet box, or with a margin the sheet less the margin
    // and less the box tolerance, so that the tolerance of the box test cannot eat into it.
    const Box placementBox;
    const bool spaced_;  // the job asks for a spacing
    const double sheetLength;
    const double sheetWidth;
    const std::int32_t rotationCount;
    const double placementStep;

    PartList parts_;       // where the parts lie now
    PartList savedParts_;  // the job's parts in reverse order, to put them back from
    CandidateList candidates;
    std::vector<TypeCursor> cursors_;
    std::vector<double> rotation_;  // radians each part was turned by, by part number
    std::vector<Part> clearances_;  // with a spacing: each part's clearance, by part number
    std::vector<char> placed_;      // with a spacing: placed on the sheet, by part number
    std::vector<char> tooLarge_;
    PlacementScratch scratch_;
};

}  // namespace sheetnest
