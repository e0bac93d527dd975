// The working state of laying out one placement order, and the operations that do it: the
// candidate grid, the parts where they lie now, the type cursors and the scratch of the trials.
// Each evaluation starts from the job's parts and leaves them as it found them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "job/job.hpp"
#include "job/part_list.hpp"
#include "placement/candidate_list.hpp"
#include "placement/column_cast.hpp"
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

// Refuses (Msg::GridTooLarge) a sheet whose candidate grid at `step` would have too many points;
// the same test every evaluation makes, for the driver to make once before the search.
void checkGridSize(double sheetLength, double sheetWidth, double step);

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
    // When set, asked before each part is placed: true gives the layout up there, and the
    // evaluation's result is of no use (abandoned() then says so until the next one). For those
    // that lay out orders whose results may stop being wanted on the way.
    std::function<bool()> abandon;
    bool abandoned() const { return abandoned_; }
    // Placement tries every candidate in turn instead of passing over the runs where a trial is
    // sure to fail; the layouts are the same. Kept as the reference of the faster scan.
    bool plainCandidateScan = false;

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
    // The touch depth of the job (placement/tolerances.hpp): box sides nearer than it touch.
    double touch() const { return touch_; }

  private:
    // Working storage of removeCovered: the edge spans of the part's loops and the runs of rows
    // of one column inside them.
    struct CoverScratch {
        struct HoleRows {
            const Polygon* hole;
            std::int64_t first, end;
            std::size_t spansFrom, spansTo;
        };
        std::vector<EdgeSpan> outerSpans, holeSpans, one;
        std::vector<HoleRows> holes;
        std::vector<std::int64_t> ends, inside, inHole, spare;
    };
    // Working storage of placePart, kept between calls so that trials allocate nothing.
    struct PlacementScratch {
        std::vector<Part> turned;
        std::vector<Part> turnedClearances;  // with a spacing: the clearances of `turned`
        std::vector<Point> turnedCentroids;
        std::vector<const Part*> obstacles;  // the parts that can block a trial
        std::vector<Box> obstacleBoxes;      // their outer boxes, side by side
        std::size_t lastBlocker = 0;         // index into obstacles
        // The trials test only obstacles [windowFrom, windowTo): those after are right of the
        // trial, those before left of it (the obstacles go by the left side of their boxes).
        std::size_t windowFrom = 0, windowTo = 0;
        double widest = 0;  // the widest obstacle box
        // The obstacles go by buckets of equal width along the sheet, by the left side of their
        // boxes: bucket b holds obstacles [bucketStart[b], bucketStart[b + 1]).
        double bucketWidth = 1;
        std::vector<std::size_t> bucketStart;
        std::vector<std::size_t> bucketOf;
        std::vector<const Part*> unsorted;
        std::int32_t witness = -1;        // trial vertex last found inside the last blocker
        Polygon trialOut;                 // the trial's outer loop
        std::vector<Polygon> trialHoles;  // the trial's holes, moved when needed
        CoverScratch cover;               // for taking a placed part's points out
        // Per orientation, for the scan that passes over failing runs (candidate_scan.cpp).
        std::vector<double> turnedKeys;                       // key offset: the turned centroid's x
        std::vector<std::int64_t> sheetRowFrom, sheetRowEnd;  // rows whose sheet test passes
        std::vector<char> columnInSheet;                     // the current column's sheet test in x
        std::vector<std::int64_t> blockedColumn, blockedTo;  // rows below blockedTo fail there
        std::vector<std::int64_t> windowColumn;         // the column of each orientation's window
        std::vector<std::size_t> columnFrom, columnTo;  // and the window: obstacles across it
    };

    // The chosen candidate and orientation of one part.
    struct ScanChoice {
        Point position;
        std::int32_t turn = 0;  // index into the part's turns
    };
    // Both scans pick the same candidate: the plain one tries every candidate (evaluate.cpp),
    // the other passes over runs of candidates where every trial must fail (candidate_scan.cpp).
    // False when no candidate takes the part.
    // `n` is the number of the part's turns, whose copies are in the scratch.
    bool scanCandidatesPlain(const Point& s, double d, std::int32_t n, TypeCursor* cursor,
                             ScanChoice& choice);
    bool scanCandidates(const Point& s, double d, std::int32_t n, TypeCursor* cursor,
                        ScanChoice& choice);
    // The orientations placement tries for a part.
    const std::vector<Turn>& turnsOf(const Part& part) const {
        const auto number = static_cast<std::size_t>(part.partNo);
        return number < job_.turns.size() ? job_.turns[number] : evenTurns_;
    }
    void collectObstacles(const Part& part);
    // Narrows the trials' obstacles to those that may meet a trial box from xMin to xMax.
    void obstaclesAcross(double xMin, double xMax);
    std::size_t bucketAt(double x) const;
    // fitsInLayout for the part being placed, by its collected obstacles.
    bool fitsAmongObstacles(const Part& part) const;
    const Part* placing_ = nullptr;  // the part placePart slides, whose obstacles are collected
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
    const double touch_;
    // The job's sheet and options, read by every trial.
    const Box sheetBox;
    // Where every part's box must lie: the sheet box, or with a margin the sheet less the margin;
    // a box may reach past it by less than the touch depth, as past a sheet edge.
    const Box placementBox;
    const bool spaced_;       // the job asks for a spacing
    bool abandoned_ = false;  // the last layout was given up
    const double sheetLength;
    const double sheetWidth;
    const std::int32_t rotationCount;
    const double placementStep;

    PartList parts_;       // where the parts lie now
    PartList savedParts_;  // the job's parts in reverse order, to put them back from
    CandidateList candidates;
    std::vector<TypeCursor> cursors_;
    std::vector<Turn> evenTurns_;   // the turns of a part without its own orientations
    std::vector<double> rotation_;  // radians each part was turned by, by part number
    std::vector<char> mirrored_;    // whether each part was mirrored first, by part number
    std::vector<Part> clearances_;  // with a spacing: each part's clearance, by part number
    std::vector<char> placed_;      // with a spacing: placed on the sheet, by part number
    std::vector<char> tooLarge_;
    PlacementScratch scratch_;
};

}  // namespace sheetnest
