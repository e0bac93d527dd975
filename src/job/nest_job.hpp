// The job of one process: the sheet, the parts, the part types, the candidate positions and the
// placement settings, with the operations that load, place, search and draw.
//
// Each group of operations is defined in the folder named in its comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "job/part_list.hpp"
#include "job/sheet.hpp"
#include "placement/candidate_list.hpp"
#include "search/sequence.hpp"

namespace sheetnest {

class LineReader;

// Counters of the placement work, read by the benchmarks.
struct PlacementCounters {
    std::int64_t trials = 0;       // trial positions tested
    std::int64_t vertexTests = 0;  // part pairs that got past their boxes
};

class NestJob {
  public:
    PartList parts;
    PartList savedParts;
    std::vector<PartType> partTypes;  // appended at the back
    std::int32_t partCount = 0;
    Box sheetBox;
    double sheetLength = 6000.0;
    double sheetWidth = 4000.0;
    Sheet sheet;
    CandidateList candidates;
    std::int32_t rotationCount = 0;
    double placementStep = 0.0;
    std::vector<TypeCursor> typeCursors;
    PlacementCounters counters;
    RandGenerator rand;  // drawn only by the master's neighbour generation

    // --- src/job: construction, loading and the preparation of the parts
    NestJob();
    void load(const std::string& path, std::int32_t mode, std::int32_t rotations, double step);
    void sortPartsByArea();
    void setSheetBox();
    double totalPartArea() const;
    std::int32_t typeCursorCount() const { return static_cast<std::int32_t>(typeCursors.size()); }

    // --- src/input: the part file and the part list file with its drawings
    void readShapesFile(const std::string& path);
    void readPartBlock(LineReader& in, Part& part, std::int64_t& copyCount);
    void readPartListFile(const std::string& path);

    // --- src/placement: candidate positions, feasibility, placing and evaluating
    void resetCandidates();
    void removeCovered(const Part& part);
    bool fitsInLayout(const Part& part) const;
    bool trialFits(const Part& trial) const;
    double evaluate(Sequence sequence, bool restore);
    void placePart(Part& part);
    void slideLeft(Part& part);
    void slideDown(Part& part);
    double computeEfficiency();

    // --- src/search: canonical forms and neighbour orders
    void canonicalForm(const Sequence& sequence, Sequence& result) const;
    std::int32_t swapCount(std::int32_t n);
    void randomSwap(Sequence& sequence);
    // Fills out[0 .. n-1]; returns how many neighbours it could make (n unless every distinct
    // order has been tried).
    std::int32_t makeNeighbours(Sequence current, std::vector<Sequence>& out, std::int32_t n,
                                const VisitedList& visited);
    // The number of distinct orders (by part type), saturated at the largest int64.
    std::int64_t distinctOrderCount() const;

    // --- src/output: the layout drawing
    void writeLayout(const std::string& path) const;
    void writeSheetOutline(std::string& out) const;

  private:
    // Working storage of placePart, kept between calls so that trials allocate nothing.
    struct PlacementScratch {
        std::vector<Part> turned;
        std::vector<Point> turnedCentroids;
        std::vector<const Part*> obstacles;  // the parts that can block a trial
        std::vector<Box> obstacleBoxes;      // their outer boxes, side by side
        std::size_t lastBlocker = 0;         // index into obstacles
        std::int32_t witness = -1;           // trial vertex last found inside the last blocker
        Polygon trialOut;                    // the trial's outer loop
        std::vector<Polygon> trialHoles;     // the trial's holes, moved when needed
        std::vector<char> inside, inHole;    // per grid row of one column: covered or not
    };
    PlacementScratch scratch_;

    void buildTypesFromNames();
    void collectObstacles(const Part& part);
    bool trialFitsAt(const Part& turned, double dx, double dy);
};

}  // namespace sheetnest
