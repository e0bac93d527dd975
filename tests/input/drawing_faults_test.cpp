// Faults of part drawings that used to give a wrong part without a word: entities drawn twice,
// contours that cross each other, values that are no numbers, arcs of more than a turn and inserts
// of blocks that do not exist; and drawings refused with a message beside the point. The parts are
// checked with plain formulas of the test's own (the shoelace area, distinct vertices), never with
// the reader's measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dxf_groups.hpp"
#include "geometry/part.hpp"
#include "input/drawing_parts.hpp"
#include "input/edge_duplicates.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using testing::errorOf;
using testing::InLanguage;
using testing::writeTempFile;

const double kPi = std::acos(-1.0);

using dxf_test::arc;
using dxf_test::circle;
using dxf_test::group;
using dxf_test::line;
using dxf_test::num;

// A closed LWPOLYLINE through `points`, without bulges.
std::string closedPolyline(const std::vector<std::pair<double, double>>& points) {
    std::string s = "  0\nLWPOLYLINE\n" + group("  8", "0") +
                    group(" 90", std::to_string(points.size())) + group(" 70", "1");
    for (const auto& [x, y] : points)
        s += group(" 10", x) + group(" 20", y);
    return s;
}

std::string rectangle(double x0, double y0, double x1, double y1) {
    return line(x0, y0, x1, y0) + line(x1, y0, x1, y1) + line(x1, y1, x0, y1) +
           line(x0, y1, x0, y0);
}

std::string reversedRectangle(double x0, double y0, double x1, double y1) {
    return line(x1, y0, x0, y0) + line(x1, y1, x1, y0) + line(x0, y1, x1, y1) +
           line(x0, y0, x0, y1);
}

std::string drawing(const std::string& entities, const std::string& blocks = "") {
    std::string s;
    if (!blocks.empty()) s += "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n";
    return s + "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

std::string block(const std::string& name, const std::string& entities) {
    return "  0\nBLOCK\n" + group("  2", name) + group(" 10", 0.0) + group(" 20", 0.0) + entities +
           "  0\nENDBLK\n";
}

std::string insert(const std::string& name, double x, double y) {
    return "  0\nINSERT\n" + group("  8", "0") + group("  2", name) + group(" 10", x) +
           group(" 20", y);
}

// The shoelace area of a loop, positive whichever way round it runs.
double areaOf(const Polygon& loop) {
    double twice = 0.0;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = loop.points[i];
        const Point& b = loop.points[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The number of vertices of a loop that repeat an earlier one (a loop that runs round twice, or
// through one point twice, has some).
int repeatedVertices(const Polygon& loop) {
    int repeats = 0;
    for (std::size_t i = 0; i < loop.points.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (std::hypot(loop.points[i].x - loop.points[j].x,
                           loop.points[i].y - loop.points[j].y) < 1e-9) {
                ++repeats;
                break;
            }
    return repeats;
}

// The area of the chord polygon the reader makes of a circle of radius r: n equal chords of about
// 5 units, n = trunc(2 pi r / 5 + 1).
double circleChordArea(double r) {
    const double n = std::trunc(2 * kPi * r / 5 + 1);
    return n * r * r * std::sin(2 * kPi / n) / 2;
}

// The same of a quarter disc of radius r (its centre and its arc of n chords).
double quarterDiscChordArea(double r) {
    const double n = std::trunc(kPi * r * 90 / 180 / 5 + 1);
    return n * r * r * std::sin(kPi / 2 / n) / 2;
}

std::vector<Part> partsOf(const std::string& name, const std::string& content) {
    return readDrawingParts(writeTempFile(name, content), DrawingOptions{});
}

// --- entities drawn twice

TEST(DrawnTwiceTest, CopiesOfEntitiesMakeOneContour) {
    struct Case {
        const char* name;
        std::string entities;
        std::size_t outlineVertices;
        double outlineArea;
        std::vector<double> holeAreas;
    };
    const std::vector<std::pair<double, double>> square = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    const double hole = circleChordArea(5);
    const Case cases[] = {
        {"LINE rectangle drawn twice",
         rectangle(0, 0, 50, 20) + rectangle(0, 0, 50, 20),
         4,
         1000,
         {}},
        {"second copy reversed",
         rectangle(0, 0, 50, 20) + reversedRectangle(0, 0, 50, 20),
         4,
         1000,
         {}},
        {"three copies",
         rectangle(0, 0, 50, 20) + reversedRectangle(0, 0, 50, 20) + rectangle(0, 0, 50, 20),
         4,
         1000,
         {}},
        {"one side drawn twice", rectangle(0, 0, 50, 20) + line(50, 0, 0, 0), 4, 1000, {}},
        {"copy off by less than the join tolerance",
         rectangle(0, 0, 50, 20) + rectangle(0.004, -0.003, 50.002, 20.004),
         4,
         1000,
         {}},
        {"closed LWPOLYLINE drawn twice",
         closedPolyline(square) + closedPolyline(square),
         4,
         900,
         {}},
        {"circle hole drawn twice",
         closedPolyline(square) + circle(15, 15, 5) + circle(15, 15, 5),
         4,
         900,
         {hole}},
        {"quarter disc with its arc drawn twice",
         line(0, 0, 20, 0) + arc(0, 0, 20, 0, 90) + line(0, 20, 0, 0) + arc(0, 0, 20, 0, 90),
         static_cast<std::size_t>(std::trunc(kPi * 20 / 2 / 5 + 1)) + 2,
         quarterDiscChordArea(20),
         {}},
        {"the whole part drawn twice in a block",
         insert("P", 0, 0) + insert("P", 0, 0),
         4,
         900,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string blocks = std::string(c.name).find("block") != std::string::npos
                                       ? block("P", closedPolyline(square))
                                       : std::string();
        const std::vector<Part> parts = partsOf("twice.dxf", drawing(c.entities, blocks));
        ASSERT_EQ(parts.size(), 1u);
        const Part& p = parts.front();
        EXPECT_EQ(p.outLoop.points.size(), c.outlineVertices);
        EXPECT_EQ(repeatedVertices(p.outLoop), 0);
        EXPECT_NEAR(areaOf(p.outLoop), c.outlineArea, 1e-6 * c.outlineArea);
        ASSERT_EQ(static_cast<std::size_t>(p.innerLoops.count()), c.holeAreas.size());
        double net = areaOf(p.outLoop);
        for (const Polygon& h : p.innerLoops) {
            EXPECT_EQ(repeatedVertices(h), 0);
            EXPECT_NEAR(areaOf(h), c.holeAreas.front(), 1e-9 * c.outlineArea);
            net -= areaOf(h);
        }
        EXPECT_NEAR(p.netArea, net, 1e-6 * c.outlineArea);
    }
}

TEST(DrawnTwiceTest, ASideTwoOutlinesShareIsKeptForEach) {
    // Each rectangle has its own four LINEs: the common side at x = 10 is drawn twice and each
    // outline needs its copy to close.
    const std::vector<Part> parts =
        partsOf("shared_side.dxf", drawing(rectangle(0, 0, 10, 10) + rectangle(10, 0, 25, 10)));
    ASSERT_EQ(parts.size(), 2u);
    std::vector<double> areas;
    for (const Part& p : parts) {
        EXPECT_EQ(p.outLoop.points.size(), 4u);
        areas.push_back(areaOf(p.outLoop));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_DOUBLE_EQ(areas[0], 100);
    EXPECT_DOUBLE_EQ(areas[1], 150);
}

TEST(DrawnTwiceTest, RepeatedEdgesFlagsOnlyTheLaterCopies) {
    const std::vector<Edge> edges = {
        {{0, 0}, {10, 0}},  {{10, 0}, {10, 5}},     {{10, 5}, {0, 0}},  // a triangle
        {{10, 0}, {0, 0}},  {{10.005, 5}, {10, 0}},                     // two copies of it
        {{20, 0}, {30, 0}}, {{20, 0}, {30, 0.02}},  // a pair 0.02 apart at one end: no copy
        {{40, 0}, {40, 0}}, {{40, 0}, {40, 0}},     // zero length
        {{50, 0}, {60, 0}}, {{60, 0}, {50, 0}},     // a loop of two edges: both needed
    };
    const std::vector<char> flags = repeatedEdges(edges, 0.01);
    EXPECT_EQ(flags, (std::vector<char>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
}

// --- contours that cross each other

TEST(CrossingContoursTest, AreRefusedNamingTheDrawing) {
    const InLanguage english(Language::En);
    const std::vector<std::pair<double, double>> square = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    struct Case {
        const char* name;
        std::string entities;
        const char* message;
    };
    const Case cases[] = {
        {"two circle holes overlap", closedPolyline(square) + circle(12, 15, 5) + circle(18, 15, 5),
         "two holes overlap each other"},
        {"two square holes overlap",
         closedPolyline(square) + rectangle(5, 5, 15, 15) + rectangle(10, 10, 20, 20),
         "two holes overlap each other"},
        {"a loop sticks out through the outline",
         closedPolyline(square) + rectangle(20, 10, 40, 20), "two contours cross each other"},
        {"two outlines overlap", closedPolyline(square) + rectangle(20, 10, 50, 50),
         "two contours cross each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile("crossing.dxf", drawing(c.entities));
        const std::string message = errorOf([&] { readDrawingParts(path, DrawingOptions{}); });
        EXPECT_NE(message.find("drawing \"" + path + "\": " + c.message + " (near ("),
                  std::string::npos)
            << message;
    }
}

TEST(CrossingContoursTest, ContoursThatOnlyTouchAreKept) {
    const std::vector<std::pair<double, double>> square = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    struct Case {
        const char* name;
        std::string entities;
        std::size_t parts;
        double netArea;
    };
    const Case cases[] = {
        {"holes sharing a side",
         closedPolyline(square) + rectangle(5, 5, 15, 15) + rectangle(15, 5, 25, 15), 1, 700},
        {"a hole on the outline's side", closedPolyline(square) + rectangle(0, 10, 10, 20), 1, 800},
        {"outlines sharing a corner", closedPolyline(square) + rectangle(30, 30, 40, 40), 2, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Part> parts = partsOf("touching.dxf", drawing(c.entities));
        ASSERT_EQ(parts.size(), c.parts);
        double net = 0.0;
        for (const Part& p : parts) {
            net += areaOf(p.outLoop);
            for (const Polygon& h : p.innerLoops)
                net -= areaOf(h);
        }
        EXPECT_DOUBLE_EQ(net, c.netArea);
    }
}

// --- chains through one point twice

TEST(PinchedChainTest, AChainThroughOnePointTwiceIsCutIntoItsLoops) {
    const std::vector<std::pair<double, double>> square = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    struct Case {
        const char* name;
        std::string entities;
        std::vector<double> outlineAreas;  // of the parts, largest first
        std::vector<double> holeAreas;     // of all parts
    };
    const Case cases[] = {
        {"a triangle hole at the outline's corner",
         closedPolyline(square) + closedPolyline({{0, 0}, {10, 5}, {5, 10}}),
         {900},
         {37.5}},
        {"a triangle hole at the corner, drawn first",
         closedPolyline({{0, 0}, {10, 5}, {5, 10}}) + closedPolyline(square),
         {900},
         {37.5}},
        // The joiner goes from the first square into the second at (10, 10), its LINE standing
        // before the rest of the first.
        {"two LINE squares sharing a corner",
         line(0, 0, 10, 0) + line(10, 0, 10, 10) + rectangle(10, 10, 20, 20) + line(10, 10, 0, 10) +
             line(0, 10, 0, 0),
         {100, 100},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Part> parts = partsOf("pinched.dxf", drawing(c.entities));
        std::vector<double> outlines, holes;
        for (const Part& p : parts) {
            EXPECT_EQ(repeatedVertices(p.outLoop), 0);
            EXPECT_EQ(p.outLoop.points.size(), 4u);
            outlines.push_back(areaOf(p.outLoop));
            for (const Polygon& h : p.innerLoops) {
                EXPECT_EQ(repeatedVertices(h), 0);
                holes.push_back(areaOf(h));
            }
        }
        std::sort(outlines.rbegin(), outlines.rend());
        EXPECT_EQ(outlines, c.outlineAreas);
        EXPECT_EQ(holes, c.holeAreas);
    }
}

// --- values that are no numbers

TEST(DrawingValuesTest, ValuesThatAreNoNumbersAreRefusedWithTheirLine) {
    const InLanguage english(Language::En);
    // A LINE whose second end's y is the bad value: "  0" LINE on lines 5-6 of the drawing, the
    // value of group 21 on line 16.
    const auto lineWith = [](const std::string& y2) {
        return "  0\nLINE\n" + group("  8", "0") + group(" 10", 0.0) + group(" 20", 0.0) +
               group(" 11", 30.0) + group(" 21", y2);
    };
    struct Case {
        const char* name;
        std::string entities;
        int lineNumber;
        std::string message;
    };
    const Case cases[] = {
        {"nan", lineWith("nan"), 16, "the value \"nan\" is not a number"},
        {"inf", lineWith("inf"), 16, "the value \"inf\" is not a number"},
        {"letters", lineWith("abc"), 16, "the value \"abc\" is not a number"},
        {"empty", lineWith(""), 16, "the value \"\" is not a number"},
        {"junk after the digits", lineWith("30xyz"), 16, "the value \"30xyz\" is not a number"},
        {"decimal comma", lineWith("30,5"), 16, "the value \"30,5\" is not a number"},
        {"exponent without digits", lineWith("3e"), 16, "the value \"3e\" is not a number"},
        {"bulge nan",
         "  0\nLWPOLYLINE\n" + group(" 70", "1") + group(" 10", 0.0) + group(" 20", 0.0) +
             group(" 42", "nan") + group(" 10", 30.0) + group(" 20", 0.0) + group(" 10", 30.0) +
             group(" 20", 30.0),
         14, "the value \"nan\" is not a number"},
        {"circle of negative radius", circle(15, 15, -5), 6, "the CIRCLE's radius is negative"},
        {"arc of negative radius", arc(15, 15, -5, 0, 90), 6, "the ARC's radius is negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            writeTempFile("values.dxf", drawing(c.entities + rectangle(-100, -100, 100, 100)));
        EXPECT_EQ(
            errorOf([&] { readDrawingParts(path, DrawingOptions{}); }),
            "drawing \"" + path + "\", line " + std::to_string(c.lineNumber) + ": " + c.message);
    }
}

TEST(DrawingValuesTest, NumbersInTheirUsualFormsAndIgnoredGroupsStillRead) {
    // y of the far corner written in several forms; groups the reader does not use (a handle, the
    // z coordinates, a line weight, a colour) may hold anything.
    for (const std::string y : {"30", " 30 ", "+30", "30.", "3e1", "3.0E+01", "30.000"}) {
        SCOPED_TRACE(y);
        const std::string entities = "  0\nLINE\n" + group("  5", "ZZ") + group("  8", "0") +
                                     group(" 10", 0.0) + group(" 20", 0.0) + group(" 30", "abc") +
                                     group(" 11", 30.0) + group(" 21", y) + group(" 31", "") +
                                     group("370", "x") + line(30, 30, 0, 30) + line(0, 30, 0, 0);
        const std::vector<Part> parts = partsOf("forms.dxf", drawing(entities));
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_DOUBLE_EQ(areaOf(parts.front().outLoop), 450);
    }
}

// --- arcs of more than a turn

TEST(ArcAnglesTest, ArcsOfMoreThanATurnAreTakenModulo360) {
    struct Case {
        const char* name;
        double start;
        double end;
        bool inBlock;  // drawn through an INSERT, where arcs are converted
    };
    const Case cases[] = {
        {"0 to 90", 0, 90, false},
        {"0 to 810", 0, 810, false},
        {"-720 to 90", -720, 90, false},
        {"720 to 90", 720, 90, false},
        {"360 to 1530", 360, 1530, false},
        {"0 to 810 in a block", 0, 810, true},
        {"-720 to 90 in a block", -720, 90, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disc =
            line(0, 0, 20, 0) + arc(0, 0, 20, c.start, c.end) + line(0, 20, 0, 0);
        const std::string content =
            c.inBlock ? drawing(insert("Q", 0, 0), block("Q", disc)) : drawing(disc);
        const std::vector<Part> parts = partsOf("arc_turns.dxf", content);
        ASSERT_EQ(parts.size(), 1u);
        const Part& p = parts.front();
        EXPECT_EQ(repeatedVertices(p.outLoop), 0);
        EXPECT_NEAR(areaOf(p.outLoop), quarterDiscChordArea(20), 1e-9);
        EXPECT_NEAR(p.outLoop.xMax, 20, 1e-9);
        EXPECT_NEAR(p.outLoop.yMax, 20, 1e-9);
    }
}

TEST(ArcAnglesTest, WholeTurnsMakeAFullCircle) {
    for (const auto& [start, end] : {std::pair{0.0, 360.0}, {0.0, 720.0}, {90.0, 1530.0}}) {
        SCOPED_TRACE(std::to_string(start) + " to " + std::to_string(end));
        const std::vector<Part> parts = partsOf("full_arc.dxf", drawing(arc(0, 0, 10, start, end)));
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_NEAR(areaOf(parts.front().outLoop), circleChordArea(10), 1e-9);
    }
}

// --- inserts of blocks that do not exist

TEST(MissingBlockTest, AnInsertOfAnUndefinedBlockIsRefused) {
    const InLanguage english(Language::En);
    // INSERT on lines 5-6, after the BLOCKS section of block "P" (lines 1-14 with its LINEs).
    const std::string blocks = block("P", line(0, 0, 1, 0));
    const std::string entities = rectangle(0, 0, 30, 30) + insert("NOPE", 0, 0);
    const std::string content = drawing(entities, blocks);
    // The line of the INSERT's type name.
    std::size_t lineNumber = 1;
    const std::size_t at = content.find("INSERT\n");
    for (std::size_t i = 0; i < at; ++i)
        if (content[i] == '\n') ++lineNumber;
    const std::string path = writeTempFile("missing_block.dxf", content);
    EXPECT_EQ(errorOf([&] { readDrawingParts(path, DrawingOptions{}); }),
              "drawing \"" + path + "\", line " + std::to_string(lineNumber) +
                  ": the INSERT's block \"NOPE\" is not defined");
}

// --- drawings refused with a message to the point

TEST(RefusedDrawingTest, ABinaryDxfFileIsNamedAsSuch) {
    const InLanguage english(Language::En);
    // The sentinel of a binary DXF file, then the start of its first groups (code 0 "SECTION",
    // code 2 "HEADER") as binary groups.
    const std::string content = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) +
                                std::string("\0\0SECTION\0\x02\0HEADER\0", 19);
    const std::string path = writeTempFile("binary.dxf", content);
    EXPECT_EQ(errorOf([&] { readDrawingParts(path, DrawingOptions{}); }),
              "drawing \"" + path +
                  "\" is a binary DXF file, which is not read; save the drawing as ASCII DXF");
}

TEST(RefusedDrawingTest, AnOpenContourIsToldByItsEndsAndWhatKeepsItOpen) {
    const InLanguage english(Language::En);
    struct Case {
        const char* name;
        std::string entities;
        const char* reason;  // the old reader's line
        const char* end1;    // the contour's two ends, either way round
        const char* end2;
        std::string hint;  // what follows the ends
    };
    const Case cases[] = {
        // The chain stops at (30, 0) and goes on from its first point, (0, 20), to (20, 0).
        {"LINEs that overlap along a side",
         line(0, 0, 30, 0) + line(20, 0, 50, 0) + line(50, 0, 50, 20) + line(50, 20, 0, 20) +
             line(0, 20, 0, 0),
         "fewer than 3 vertices", "(20, 0)", "(30, 0)",
         "; edges overlap along a line at (30, 0): edges must meet end to end"},
        // The outline's chain runs on from (0, 0) along the stray LINE.
        {"a stray LINE along part of a side", rectangle(0, 0, 50, 20) + line(0, 0, 25, 0),
         "do not close into a polygon", "(0, 0)", "(25, 0)",
         "; edges overlap along a line at (25, 0): edges must meet end to end"},
        {"a LINE that ends in the middle of a side", rectangle(0, 0, 50, 20) + line(25, 0, 25, 10),
         "fewer than 3 vertices", "(25, 0)", "(25, 10)",
         "; the end at (25, 0) lies on another edge, away from its ends: edges join only end to "
         "end"},
        // 999999 degrees are 279 taken modulo 360; a gap of the arc's own size is no gap.
        {"an arc alone", arc(0, 0, 10, 0, 999999) + line(0, 0, 0, 0), "fewer than 3 vertices",
         "(10, 0)", "(1.56434, -9.87688)", ""},
        {"a lone LINE inside an outline", rectangle(0, 0, 50, 20) + line(10, 10, 20, 10),
         "fewer than 3 vertices", "(10, 10)", "(20, 10)", ""},
        {"a small gap at a corner",
         line(0.025, 0, 50, 0) + line(50, 0, 50, 20) + line(50, 20, 0, 20) + line(0, 20, 0, 0.025),
         "do not close into a polygon", "(0, 0.025)", "(0.025, 0)",
         "; the smallest gap is 0.0353553 (between (0.025, 0) and (0, 0.025)); "
         "--join-tolerance 0.05 closes it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile("open.dxf", drawing(c.entities));
        const std::string message = errorOf([&] { readDrawingParts(path, DrawingOptions{}); });
        const std::string head = "drawing \"" + path + "\": a contour is open: one end at ";
        const std::string ends[] = {head + c.end1 + ", the other at " + c.end2 + c.hint,
                                    head + c.end2 + ", the other at " + c.end1 + c.hint};
        const std::size_t newline = message.find('\n');
        ASSERT_NE(newline, std::string::npos) << message;
        EXPECT_NE(message.substr(0, newline).find(c.reason), std::string::npos) << message;
        const std::string rest = message.substr(newline + 1);
        EXPECT_TRUE(rest == ends[0] || rest == ends[1]) << message;
    }
}

TEST(RefusedDrawingTest, ABowTieIsAnOutlineThatCrossesItself) {
    const InLanguage english(Language::En);
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        const char* where;
    };
    const Case cases[] = {
        // Its halves balance: the loop has no area at all.
        {"symmetric", {{0, 0}, {30, 30}, {30, 0}, {0, 30}}, "(15, 15)"},
        {"lopsided", {{0, 0}, {30, 30}, {30, 0}, {0, 20}}, "(12, 12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile("bowtie.dxf", drawing(closedPolyline(c.points)));
        EXPECT_EQ(errorOf([&] { readDrawingParts(path, DrawingOptions{}); }),
                  "drawing \"" + path + "\": the outline crosses itself (near " + c.where + ")");
    }
}

}  // namespace
}  // namespace sheetnest
