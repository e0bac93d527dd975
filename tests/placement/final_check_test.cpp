// The final check of a layout on records built by hand, each case with its expected answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "placement/feasibility.hpp"

namespace sheetnest {
namespace {

// Corners run counter-clockwise from (x0, y0) when x0 < x1 and y0 < y1, and the first corner is
// not repeated at the end. Holes are built here too, so they wind the same way as outlines.
Polygon rect(double x0, double y0, double x1, double y1) {
    Polygon p;
    std::vector<Point> v = {Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1)};
    p.setPoints(static_cast<std::int32_t>(v.size()), v.data());
    return p;
}

// The sheet index counts from 0, while the expected messages count from 1: a part with sheet 0 is
// reported "on sheet 1".
PlacedPart part(std::int32_t number, Polygon outline, std::int32_t sheet = 0,
                std::vector<Polygon> holes = {}) {
    PlacedPart p;
    p.partNo = number;
    // Sixteen bytes hold "P", the longest 32-bit number with its sign (11 characters) and the
    // terminator.
    char name[16];
    std::snprintf(name, sizeof name, "P%d", number);
    p.name = name;
    p.placed = true;
    p.sheet = sheet;
    p.outline = std::move(outline);
    p.holes = std::move(holes);
    return p;
}

// Every sheet is 20 by 10. The caller must ask for enough sheets to cover the highest index used
// by its parts, as the two-sheet case does.
PlacementRecord onSheets(std::vector<PlacedPart> parts, int sheets = 1) {
    PlacementRecord r;
    r.sheetLength = 20;
    r.sheetWidth = 10;
    for (int s = 0; s < sheets; ++s) {
        SheetRecord sheet;
        sheet.length = 20;
        sheet.width = 10;
        r.sheets.push_back(sheet);
    }
    r.parts = std::move(parts);
    return r;
}

TEST(FinalLayoutCheckTest, EachFaultIsFoundAndSoundLayoutsPass) {
    const Polygon frame = rect(0, 0, 8, 8);
    // The window leaves a rim 2 wide on each side of the frame, and a 4 by 4 part fills it
    // exactly.
    const std::vector<Polygon> window = {rect(2, 2, 6, 6)};
    struct Case {
        const char* what;
        PlacementRecord record;
        // The first value is the spacing between parts, the second the margin along the sheet's
        // edge.
        FeasibilityLimits limits;
        std::string fault;  // a piece of the answer; "" for a sound layout
    };
    // Sound and faulty cases sit close to each limit. With spacing 0.5, a gap of 4.6 - 4 = 0.6
    // passes and 4.4 - 4 = 0.4 fails; in the window, 2.2 - 2 = 0.2 fails too. With margin 1, a
    // part starting exactly at 1 passes and one at 0.9 fails.
    const std::vector<Case> cases = {
        {"touching squares",
         onSheets({part(0, rect(0, 0, 4, 4)), part(1, rect(4, 0, 8, 4))}),
         {},
         ""},
        {"overlapping squares",
         onSheets({part(0, rect(0, 0, 4, 4)), part(1, rect(3.9, 0, 7.9, 4))}),
         {},
         "part 0 (P0) and part 1 (P1) overlap on sheet 1"},
        {"a part beyond the sheet's end",
         onSheets({part(0, rect(17, 0, 21, 4))}),
         {},
         "part 0 (P0) on sheet 1 leaves the sheet"},
        {"a part below the sheet",
         onSheets({part(0, rect(0, -0.5, 4, 3.5))}),
         {},
         "leaves the sheet"},
        {"within the margin", onSheets({part(0, rect(1, 1, 5, 5))}), {0, 1}, ""},
        {"into the margin",
         onSheets({part(0, rect(0.9, 1, 5, 5))}),
         {0, 1},
         "is not inside the margin"},
        {"apart by more than the spacing",
         onSheets({part(0, rect(0, 0, 4, 4)), part(1, rect(4.6, 0, 8.6, 4))}),
         {0.5, 0},
         ""},
        {"closer than the spacing",
         onSheets({part(0, rect(0, 0, 4, 4)), part(1, rect(4.4, 3, 8.4, 7))}),
         {0.5, 0},
         "are closer than the spacing"},
        {"a part in a hole",
         onSheets({part(0, frame, 0, window), part(1, rect(2, 2, 6, 6))}),
         {},
         ""},
        {"a part in a hole, kept from its edge",
         onSheets({part(0, frame, 0, window), part(1, rect(3, 3, 5, 5))}),
         {0.5, 0},
         ""},
        {"a part in a hole, too near its edge",
         onSheets({part(0, frame, 0, window), part(1, rect(2.2, 3, 4, 5))}),
         {0.5, 0},
         "closer than the spacing"},
        {"a part across a hole's edge",
         onSheets({part(0, frame, 0, window), part(1, rect(1, 3, 3, 5))}),
         {},
         "overlap"},
        {"the same place on two sheets",
         onSheets({part(0, rect(0, 0, 4, 4), 0), part(1, rect(0, 0, 4, 4), 1)}, 2),
         {},
         ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.what);
        const std::string fault = layoutFault(c.record, c.limits);
        if (c.fault.empty()) {
            // Sound layouts need an exact comparison, because searching for an empty string
            // succeeds in any text and would hide a reported fault.
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
}

}  // namespace
}  // namespace sheetnest
