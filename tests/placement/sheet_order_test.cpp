// The order of a multi-sheet record for cutting: runs of one size as they come, the fullest first
// within a run, and in the last run the shortest sheet last (of equally short ones the emptiest),
// every part following its sheet and the efficiency taken from the new last sheet.
#include "placement/sheet_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheetnest {
namespace {

struct Sheet {
    double length, width, used, area;
};

// A record of the sheets in the order given, part k on sheet k (so a part names where its sheet
// went), its placed area the sheets' sum.
PlacementRecord recordOf(const std::vector<Sheet>& sheets) {
    PlacementRecord r;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        SheetRecord s;
        s.length = sheets[k].length;
        s.width = sheets[k].width;
        s.usedLength = sheets[k].used;
        s.placedArea = sheets[k].area;
        s.partCount = 1;
        r.sheets.push_back(s);
        PlacedPart p;
        p.partNo = static_cast<std::int32_t>(k);
        p.placed = true;
        p.sheet = static_cast<std::int32_t>(k);
        r.parts.push_back(p);
        r.result.placedArea += sheets[k].area;
    }
    PlacedPart waiting;  // a part left off keeps no sheet
    waiting.partNo = 99;
    r.parts.push_back(waiting);
    return r;
}

TEST(SheetOrderTest, FullestFirstAndTheShortestOfTheLastSizeLast) {
    struct Case {
        std::string what;
        std::vector<Sheet> sheets;
        std::vector<std::int32_t> order;  // the given sheets' indices in the order for cutting
    };
    const std::vector<Case> cases = {
        {"two full sheets, the emptier last", {{20, 20, 20, 198}, {20, 20, 20, 396}}, {1, 0}},
        {"three of equal length: the fullest first, the emptiest last",
         {{20, 20, 20, 99}, {20, 20, 20, 396}, {20, 20, 20, 198}},
         {1, 2, 0}},
        {"the shortest last although it is the fullest",
         {{20, 20, 12, 200}, {20, 20, 20, 150}, {20, 20, 20, 180}},
         {2, 1, 0}},
        {"a remnant run first stays first, each run in its own order",
         {{5, 20, 5, 40}, {5, 20, 5, 90}, {20, 20, 20, 100}, {20, 20, 9, 120}, {20, 20, 20, 300}},
         {1, 0, 4, 2, 3}},
        {"one sheet", {{20, 20, 7, 50}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacementRecord r = recordOf(c.sheets);
        orderSheetsForCutting(r);
        ASSERT_EQ(r.sheets.size(), c.order.size());
        double full = 0.0;
        for (std::size_t s = 0; s < c.order.size(); ++s) {
            const Sheet& was = c.sheets[static_cast<std::size_t>(c.order[s])];
            EXPECT_EQ(r.sheets[s].placedArea, was.area) << s;
            EXPECT_EQ(r.sheets[s].usedLength, was.used) << s;
            // The part that lay on that sheet now names its new place.
            EXPECT_EQ(r.parts[static_cast<std::size_t>(c.order[s])].sheet,
                      static_cast<std::int32_t>(s));
            if (s + 1 < c.order.size()) full += was.length * was.width;
        }
        EXPECT_EQ(r.parts.back().sheet, -1);
        const Sheet& last = c.sheets[static_cast<std::size_t>(c.order.back())];
        EXPECT_EQ(r.usedLength, last.used);
        EXPECT_DOUBLE_EQ(r.result.efficiency,
                         r.result.placedArea / (full + last.used * last.width));
    }
}

}  // namespace
}  // namespace sheetnest
