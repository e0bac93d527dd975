// The exact feasibility test of a strip layout, and the placed coordinates of its items.
#pragma once

#include <memory>
#include <string>

#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// A(angle) * p + (dx, dy) (stripOrient), computed the way the feasibility test computes it.
Point stripPlace(const StripPlacement& placement, const Point& p);

// Whether every item's extent lies inside x >= 0, 0 <= y <= width, x <= length (within 1e-9 of the
// larger of width and length), with bins inside one of them, and no two items' regions (outline
// minus holes) overlap: regions may touch, or overlap by a few times 2
// touchShrink(problemScale(problem)), no more. On failure `why` (when given) names the first fault.
bool stripLayoutFeasible(const StripProblem& problem, const StripLayout& layout,
                         std::string* why = nullptr);

// The same test for many layouts of one problem: the frames of each item's orientations are made
// once, as a layout first needs them, and only the pairs whose boxes overlap along the strip are
// tested. The verdicts and the faults named are stripLayoutFeasible's.
class StripChecker {
  public:
    explicit StripChecker(const StripProblem& problem);
    ~StripChecker();
    StripChecker(const StripChecker&) = delete;
    StripChecker& operator=(const StripChecker&) = delete;
    bool feasible(const StripLayout& layout, std::string* why = nullptr);

  private:
    struct Work;  // the frames made so far and the work space of a test
    const StripProblem* problem_;
    std::unique_ptr<Work> work_;
};

}  // namespace sheetnest
