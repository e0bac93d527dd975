/*
 * Checks how DXF text becomes parts, from the single groups of the file up to nested outlines,
 * labels and refusals. Small helpers build entity text, drawing() wraps it in an ENTITIES section,
 * and the result goes through a temporary file into Part::readDxf for one part or readDrawingParts
 * for several. The model tests call parseDxfDrawing on text in memory and look at its entities,
 * blocks and header values. Refusals are death tests: a child process reads the drawing and must
 * exit with code 1 and a matching message. Expected line numbers, vertex counts and areas follow
 * from the layout of the helpers' text and a chord length of 5.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dxf_groups.hpp"
#include "geometry/part.hpp"
#include "input/drawing_content.hpp"
#include "input/drawing_parts.hpp"
#include "input/dxf_model.hpp"
#include "input/dxf_records.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using testing::writeTempFile;

const double kPi = std::acos(-1.0);

// --- drawing text, written the way DXF writers put it: group codes right-aligned in three
// characters, each value on the line after its code.

using dxf_test::arc;
using dxf_test::circle;
using dxf_test::group;
using dxf_test::line;
using dxf_test::num;

std::string text(double x, double y, double height, const std::string& value) {
    return "  0\nTEXT\n" + group("  8", "0") + group(" 10", x) + group(" 20", y) +
           group(" 30", 0.0) + group(" 40", height) + group("  1", value);
}

// The angle follows the text value, which works because the order of groups within an entity does
// not matter to the reader.
std::string rotatedText(double x, double y, double height, double angle, const std::string& value) {
    return text(x, y, height, value) + group(" 50", angle);
}

// Four lines run counterclockwise from (x0, y0) when x0 < x1 and y0 < y1, each starting exactly
// where the one before ends, so the contour closes without using the join tolerance.
std::string rectangle(double x0, double y0, double x1, double y1) {
    return line(x0, y0, x1, y0) + line(x1, y0, x1, y1) + line(x1, y1, x0, y1) +
           line(x0, y1, x0, y0);
}

std::string drawing(const std::string& entities) {
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// For drawings expected to be accepted. The drawing goes through a real file, so opening and
// decoding are tested along with the geometry.
Part readDrawing(const std::string& fileName, const std::string& content) {
    Part part;
    part.readDxf(writeTempFile(fileName, content));
    return part;
}

using Coords = std::vector<std::pair<double, double>>;

// Keeps the loop's own order of vertices; compare through sorted() when the starting vertex and
// the direction are not part of the expectation.
Coords coordsOf(const Polygon& loop) {
    Coords out;
    for (const Point& p : loop.points)
        out.emplace_back(p.x, p.y);
    return out;
}

// Takes a copy, so the caller's list stays as it is, and orders by x and then by y.
Coords sorted(Coords c) {
    std::sort(c.begin(), c.end());
    return c;
}

// Console lines go to standard output, while death tests match what the child writes to standard
// error: the child sends the one to the other before it runs the statement.
void withConsoleOnStderr(const std::function<void()>& statement) {
    // Text still buffered for standard output must leave before the descriptor changes. Otherwise
    // it would come out on standard error and mix with the message, which some patterns require to
    // be the whole output.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    statement();
}

// --- contours

TEST(DxfReaderTest, RectangleOfLinesInAnyOrderAndDirection) {
    using Side = std::array<double, 4>;
    // The order array starts sorted, so next_permutation visits all 24 orders of the sides. For
    // each of them the four bits of flips choose which lines are written from end to start: flips
    // = 5 reverses the first and the third line written. That makes 24 * 16 = 384 drawings of the
    // same rectangle.
    const Side sides[] = {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}};
    std::array<int, 4> order = {0, 1, 2, 3};
    int variants = 0;
    do {
        for (int flips = 0; flips < 16; ++flips) {
            std::string entities;
            for (int k = 0; k < 4; ++k) {
                const Side& s = sides[order[k]];
                entities +=
                    (flips >> k & 1) ? line(s[2], s[3], s[0], s[1]) : line(s[0], s[1], s[2], s[3]);
            }
            const Part part = readDrawing("rectangle.dxf", drawing(entities));
            SCOPED_TRACE(entities);
            ASSERT_EQ(part.outLoop.count(), 4);
            EXPECT_TRUE(part.innerLoops.empty());
            // Sorted on both sides, as the vertex the outline starts from may change with the
            // order of the lines.
            EXPECT_EQ(sorted(coordsOf(part.outLoop)),
                      (Coords{{0, 0}, {0, 50}, {100, 0}, {100, 50}}));
            EXPECT_EQ(part.netArea, 5000);
            EXPECT_EQ(part.box().xMin, 0);
            EXPECT_EQ(part.box().xMax, 100);
            EXPECT_EQ(part.box().yMin, 0);
            EXPECT_EQ(part.box().yMax, 50);
            ++variants;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(variants, 24 * 16);
}

// The circle's length is 2 * pi * 10 = 62.8, and 62.8 / 5 = 12.6 is rounded up to 13 chords. The
// vertices lie on the circle, so the hole is an inscribed polygon of 13 triangles, each with area
// 0.5 * 100 * sin(2 * pi / 13).
TEST(DxfReaderTest, CircleInsideSquareIsAHoleOfThirteenVertices) {
    const Part part =
        readDrawing("circle_hole.dxf", drawing(rectangle(0, 0, 100, 100) + circle(40, 55, 10)));
    ASSERT_EQ(part.outLoop.count(), 4);
    EXPECT_EQ(part.outLoop.area, 10000);
    ASSERT_EQ(part.innerLoops.count(), 1);
    const Polygon& hole = part.innerLoops[0];
    ASSERT_EQ(hole.count(), 13);
    int atStart = 0;
    for (const Point& p : hole.points) {
        EXPECT_NEAR(std::hypot(p.x - 40, p.y - 55), 10, 1e-12);
        // The exact comparison works because the first point lies at angle 0, where the cosine is
        // exactly 1 and the sine 0. Counting one such point also shows that the closing point is
        // not stored a second time.
        if (p.x == 50 && p.y == 55) ++atStart;
    }
    EXPECT_EQ(atStart, 1);
    EXPECT_EQ(part.netArea, 10000 - hole.area);
    EXPECT_NEAR(hole.area, 13 * 0.5 * 100 * std::sin(2 * kPi / 13), 1e-9);
}

// The quarter arc is 1.57 long for radius 1, which gives one chord, and 15.7 long for radius 10,
// where 3.14 is rounded up to four. A contour of n chords has n + 1 points on the arc plus the
// centre, hence n + 2 vertices.
TEST(DxfReaderTest, QuarterDiscsGiveOneChordPerFiveUnitsOfArc) {
    struct Case {
        double radius;
        std::int32_t vertices;  // the chords' points and the centre
    };
    for (const Case c : {Case{1, 3}, Case{10, 6}}) {
        const double r = c.radius;
        const std::string entities =
            line(0, 0, r, 0) + arc(0, 0, r, 0, 90) + line(0, r, 0, 0) + text(0, 0, 1, "name:Q");
        const Part part = readDrawing("quarter.dxf", drawing(entities));
        EXPECT_EQ(part.outLoop.count(), c.vertices) << r;
        const std::int32_t chords = c.vertices - 2;
        EXPECT_NEAR(part.outLoop.area, chords * 0.5 * r * r * std::sin(kPi / 2 / chords), 1e-12);
    }
}

// The end angle is smaller than the start angle, so the sweep passes through 0 and measures 20
// degrees, not 340. At radius 100 that is 34.9 units of arc, or 7 chords of 20/7 degrees. No
// division point falls on angle 0; the nearest two lie 10/7 degrees to either side, which sets
// xMax. The long way round would have pushed xMin far below 0.
TEST(DxfReaderTest, ArcFrom350To10IsTheShortArcThroughZero) {
    const double toRadians = kPi / 180;
    const double r = 100;
    const std::string entities =
        line(0, 0, r * std::cos(350 * toRadians), r * std::sin(350 * toRadians)) +
        arc(0, 0, r, 350, 10) +
        line(r * std::cos(10 * toRadians), r * std::sin(10 * toRadians), 0, 0);
    const Part part = readDrawing("pie.dxf", drawing(entities));
    ASSERT_EQ(part.outLoop.count(), 9);  // 7 chords: 8 points on the arc and the centre
    EXPECT_NEAR(part.outLoop.area, 7 * 0.5 * r * r * std::sin(20.0 / 7 * toRadians), 1e-9);
    EXPECT_EQ(part.xMin, 0);
    EXPECT_NEAR(part.xMax, r * std::cos(10.0 / 7 * toRadians), 1e-9);  // nearest points to 0
    EXPECT_NEAR(part.yMax, r * std::sin(10 * toRadians), 1e-9);
}

// The circle is 6.28 long and gets two chords, which run there and back over the same diameter.
// Such a hole is kept with its two vertices and takes nothing from the net area, whereas the same
// circle alone in a drawing is refused for want of area.
TEST(DxfReaderTest, CircleOfRadiusOneIsAHoleWithoutArea) {
    const Part part =
        readDrawing("flat_hole.dxf", drawing(rectangle(0, 0, 10, 10) + circle(5, 5, 1)));
    ASSERT_EQ(part.innerLoops.count(), 1);
    EXPECT_EQ(part.innerLoops[0].count(), 2);
    EXPECT_EQ(part.innerLoops[0].area, 0);
    EXPECT_EQ(part.netArea, 100);
}

// The areas are sorted before the comparison, so the test does not fix which rectangle comes
// first. The names follow the position in the result: with no name text, the default name takes a
// number as soon as a drawing holds more than one part.
TEST(DxfReaderTest, TwoSeparateRectanglesMakeTwoParts) {
    const std::vector<Part> parts = readDrawingParts(
        writeTempFile("two.dxf", drawing(rectangle(50, 0, 55, 5) + rectangle(0, 0, 20, 10))),
        DrawingOptions{});
    ASSERT_EQ(parts.size(), 2u);
    std::vector<double> areas = {parts[0].netArea, parts[1].netArea};
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, (std::vector<double>{25, 200}));
    EXPECT_TRUE(parts[0].innerLoops.empty());
    EXPECT_TRUE(parts[1].innerLoops.empty());
    EXPECT_EQ(parts[0].name, "NoName-1");
    EXPECT_EQ(parts[1].name, "NoName-2");
}

TEST(DxfReaderTest, NestedSquaresInManyPlacesGiveTheirParts) {
    // Stacks of concentric squares, 0 to 5 deep, on a grid and in shuffled order: a square inside
    // an outline is a hole, a square inside a hole a new part. The parts and their net areas
    // follow from the depths alone.
    std::mt19937_64 rng(1312);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> squares;
        std::vector<double> expected;
        for (int cell = 0; cell < 400; ++cell) {
            const double x = 20.0 * (cell % 20);
            const double y = 20.0 * (cell / 20);
            const int depth = static_cast<int>(rng() % 6);
            // side 16, 12, 8, 4, 2: the rings between them
            const double sides[] = {16, 12, 8, 4, 2};
            // The squares share the centre (x + 10, y + 10) of a cell 20 wide, so the largest, of
            // side 16, stays 4 units clear of its neighbours. A depth of 0 leaves the cell empty.
            // The corners are whole numbers, which lets the areas be compared exactly.
            for (int d = 0; d < depth; ++d) {
                const double h = sides[d] / 2;
                squares.push_back(rectangle(x + 10 - h, y + 10 - h, x + 10 + h, y + 10 + h));
            }
            // Even depths are outlines and odd ones their holes, so the step is two. A stack of
            // five gives 256 - 144 = 112, then 64 - 16 = 48, and last the innermost square alone
            // with 4.
            for (int d = 0; d < depth; d += 2) {
                const double inner = d + 1 < depth ? sides[d + 1] * sides[d + 1] : 0;
                expected.push_back(sides[d] * sides[d] - inner);
            }
        }
        // Whole squares change places while the four lines of each stay together; the order of
        // lines within a contour is covered by the rectangle test.
        std::shuffle(squares.begin(), squares.end(), rng);
        std::string entities;
        for (const std::string& s : squares)
            entities += s;
        const std::vector<Part> parts =
            readDrawingParts(writeTempFile("nested.dxf", drawing(entities)), DrawingOptions{});
        std::vector<double> areas;
        for (const Part& p : parts)
            areas.push_back(p.netArea);
        std::sort(areas.begin(), areas.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(areas, expected);
    }
}

// Expects a name text inside an outline to name that part alone, and the one outside all outlines
// to serve the remaining parts as a stem with a number.
TEST(DxfReaderTest, NamesOfManyPartsInOneDrawing) {
    // 60 squares in a row, every third with a name text inside it, a drawing name outside all of
    // them, and two thickness texts of which the later counts for every part.
    std::string entities = text(-50, -50, 1, "thick=3") + text(-40, -50, 1, "name:Sheet");
    for (int i = 0; i < 60; ++i) {
        const double x = 20.0 * i;
        entities += rectangle(x, 0, x + 10, 10);
        if (i % 3 == 0) entities += text(x + 2, 5, 1, "name:Own" + std::to_string(i));
    }
    // Written after the squares and after the first thickness text, so 4.5 has to replace 3 even
    // for squares that come earlier in the file.
    entities += text(-50, -60, 1, "thick=4.5");
    const std::vector<Part> parts =
        readDrawingParts(writeTempFile("named.dxf", drawing(entities)), DrawingOptions{});
    ASSERT_EQ(parts.size(), 60u);
    std::size_t own = 0;
    std::vector<std::string> numbered;
    for (const Part& p : parts) {
        EXPECT_EQ(p.thickness, 4.5);
        // Each part's box tells which square it is.
        const int i = static_cast<int>(std::lround(p.xMin / 20));
        if (i % 3 == 0) {
            EXPECT_EQ(p.name, "Own" + std::to_string(i));
            ++own;
        } else {
            EXPECT_TRUE(p.name.starts_with("Sheet-")) << p.name;
            numbered.push_back(p.name);
        }
    }
    // Indices 0, 3, ..., 57 make 20 squares with their own name, which leaves 40 numbered ones. In
    // the sorted list equal names would be neighbours, so std::unique returns the end only if no
    // two parts share a name.
    EXPECT_EQ(own, 20u);
    std::sort(numbered.begin(), numbered.end());
    EXPECT_EQ(std::unique(numbered.begin(), numbered.end()), numbered.end());
}

// The gap is 0.005 against a default join tolerance of 0.01. Four vertices mean that the two ends
// on either side of the gap become one corner, with no short extra edge between them.
TEST(DxfReaderTest, GapOfHalfTheToleranceIsJoined) {
    // Within a chain, and where the chain closes onto its first point.
    const std::string cases[] = {
        line(0, 0, 100, 0) + line(100, 0, 100, 50.005) + line(100, 50, 0, 50) + line(0, 50, 0, 0),
        line(0, 0, 100, 0) + line(100, 0, 100, 50) + line(100, 50, 0, 50) + line(0, 50, 0.005, 0),
    };
    for (const std::string& entities : cases) {
        const Part part = readDrawing("gap_joined.dxf", drawing(entities));
        EXPECT_EQ(part.outLoop.count(), 4);
    }
}

TEST(DxfReaderDeathTest, BrokenContoursAreRefused) {
    struct Case {
        const char* file;
        std::string entities;
        const char* message;
    };
    // The first drawing has a gap of 0.02, twice the tolerance, so its ends stay apart. In the
    // second the arc is only 0.79 long and becomes a single chord, a contour of two points. It
    // spoils the whole drawing although the rectangle beside it is good, unlike a full circle of
    // two chords, which is accepted as a flat hole.
    const Case cases[] = {
        {"gap_002.dxf",
         line(0, 0, 100, 0) + line(100, 0, 100, 50) + line(100, 50, 0, 50) + line(0, 50.02, 0, 0),
         "读取得到的零件顶点无法构成多边形面域!"},
        {"one_chord_arc.dxf", rectangle(0, 0, 10, 10) + arc(5, 5, 0.5, 0, 90),
         "读取得到的零件顶点数目少于3!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeTempFile(c.file, drawing(c.entities));
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1), c.message);
    }
}

// --- the file model

TEST(DxfModelTest, GroupsAreReadAsTheyStand) {
    struct Case {
        const char* name;
        std::string body;  // the groups after "  0\nLINE\n"
        std::array<double, 4> edge;
    };
    const std::string base =
        group(" 10", 1.0) + group(" 20", 2.0) + group(" 11", 3.0) + group(" 21", 4.0);
    // Codes and values are read strictly in pairs of lines. That is why "  0" after code 10 is the
    // coordinate 0 and does not begin a new entity, and why the groups can stand in any order.
    // Blanks around a code or a number are ignored, and of a repeated code the last value stays,
    // so 9 replaces 1.
    const Case cases[] = {
        {"plain", base, {1, 2, 3, 4}},
        {"codes in any order",
         group(" 21", 4.0) + group(" 11", 3.0) + group(" 20", 2.0) + group(" 10", 1.0),
         {1, 2, 3, 4}},
        {"a repeated code: the later value counts", base + group(" 10", 9.0), {9, 2, 3, 4}},
        {"codes with any blanks around them",
         group("10", 1.0) + group("  20", 2.0) + group(" 11 ", 3.0) + group("21\t", 4.0),
         {1, 2, 3, 4}},
        {"z, layer and handle codes are skipped",
         group("  5", "2D") + group("  8", "0") + base + group(" 31", 5.0),
         {1, 2, 3, 4}},
        {"number syntax: blanks, exponent, signs",
         group(" 10", "   2.5") + group(" 20", "1e2") + group(" 11", "-.5 ") + group(" 21", "+4."),
         {2.5, 100, -0.5, 4}},
        {"a value that reads as a group code is a value",
         group(" 10", "  0") + group(" 20", 2.0) + group(" 11", 3.0) + group(" 21", 4.0),
         {0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second LINE ends the groups of the first, so the case also shows that a code 0 in
        // code position closes an entity and that nothing leaks from one entity into the next.
        const std::string text = drawing("  0\nLINE\n" + c.body + line(3, 4, 1, 2));
        const DxfDrawing d = parseDxfDrawing("model.dxf", text);
        ASSERT_EQ(d.entities.size(), 2u);
        EXPECT_EQ(d.entities[0].type, "LINE");
        EXPECT_EQ(d.entities[0].line, 6);
        DrawingContent content = drawingContent(d, DrawingOptions{}, 5.0);
        ASSERT_EQ(content.lines.count(), 2);
        const Edge& e = *std::next(content.lines.begin());  // the first LINE, pushed first
        EXPECT_EQ((std::array<double, 4>{e.start.x, e.start.y, e.end.x, e.end.y}), c.edge);
        EXPECT_TRUE(content.plain);
    }
    // CR LF line ends, a byte order mark, and blank lines after the end.
    const DxfDrawing crlf =
        parseDxfDrawing("crlf.dxf",
                        "\xef\xbb\xbf  0\r\nLINE\r\n 10\r\n1\r\n 20\r\n2\r\n 11\r\n3\r\n"
                        " 21\r\n4\r\n  0\r\nEOF\r\n\r\n\n");
    // This text has no SECTION at all, and its LINE still counts as an entity. The code 0 group
    // that opens it is not among the four groups, and the last value must be "4" without the
    // carriage return.
    ASSERT_EQ(crlf.entities.size(), 1u);
    EXPECT_EQ(crlf.entities[0].groups.size(), 4u);
    EXPECT_EQ(crlf.entities[0].groups[3].value, "4");
}

TEST(DxfModelTest, SectionsBlocksAndChildren) {
    const std::string text =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$INSUNITS\n 70\n1\n"
        "  0\nENDSEC\n"
        "  0\nSECTION\n  2\nTABLES\n  0\nLINE\n 10\n0\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB1\n 10\n1\n 20\n2\n" +
        line(0, 0, 1, 1) + "  0\nENDBLK\n  0\nENDSEC\n" +
        "  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n 70\n1\n  0\nVERTEX\n 10\n1\n"
        "  0\nVERTEX\n 10\n2\n  0\nSEQEND\n  0\nINSERT\n  2\nB1\n  0\nENDSEC\n  0\nEOF\n";
    // Parsing only sorts entities into their places. The LINE inside the block belongs to B1, the
    // two VERTEX records become children of the POLYLINE, SEQEND closes it without being counted,
    // and the INSERT stays an entity of its own and is not yet replaced by the block's content. A
    // header value is found by its variable's name whatever its group code, 1 or 70 here.
    const DxfDrawing d = parseDxfDrawing("sections.dxf", text);
    EXPECT_EQ(d.headerValue("$ACADVER").value_or(""), "AC1015");
    EXPECT_EQ(d.headerValue("$INSUNITS").value_or(""), "1");
    ASSERT_EQ(d.blocks.count("B1"), 1u);
    EXPECT_EQ(d.blocks.at("B1").entities.size(), 1u);
    ASSERT_EQ(d.entities.size(), 2u);  // the LINE of the table section is no entity
    EXPECT_EQ(d.entities[0].type, "POLYLINE");
    EXPECT_EQ(d.entities[0].children.size(), 2u);
    EXPECT_EQ(d.entities[1].type, "INSERT");
}

TEST(DxfModelDeathTest, MalformedGroupsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"a code line that is no number", "  0\nLINE\nten\n1\n", "第3行应为组码\\(整数\\)!"},
        {"a code without its value", "  0\nLINE\n 10\n", "第3行的组码缺少数值行!"},
        {"UTF-16", std::string("\xff\xfe\x30\x00", 4), "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile("malformed.dxf", c.text);
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1), c.message);
    }
}

TEST(DxfModelTest, EntitiesOfOtherKindsAndOutsideModelSpaceAreSkipped) {
    // A block definition that nothing inserts, paper space, and entities without contours.
    const std::string content =
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nUNUSED\n" + circle(5, 5, 2) +
        "  0\nENDBLK\n  0\nENDSEC\n" +
        drawing(rectangle(0, 0, 10, 10) + "  0\nCIRCLE\n 67\n1\n 10\n5\n 20\n5\n 40\n2\n" +
                "  0\nHATCH\n 10\n1\n  0\nDIMENSION\n 10\n3\n  0\n3DFACE\n 10\n1\n" +
                text(1, 1, 1, "a note"));
    // Each of the two circles has radius 2 and lies within the square, so it would appear as a
    // hole if it were read. An empty list of holes therefore shows that both the unused block and
    // the entity marked with code 67 as paper space were passed over.
    const Part part = readDrawing("skipped.dxf", content);
    EXPECT_EQ(part.outLoop.count(), 4);
    EXPECT_TRUE(part.innerLoops.empty());
    EXPECT_EQ(part.netArea, 100);
}

// --- texts

TEST(DxfTextTest, NameAndThicknessTexts) {
    const std::string entities = rectangle(0, 0, 10, 4) +
                                 rotatedText(3, 4, 2.5, 30, "name:Flange") +
                                 text(1, -2, 0.75, "thick=12.5");
    // The labels keep the text without its prefix, together with the position, height and angle of
    // the TEXT entity. The thickness text has no code 50, so its angle is 0.
    const Part part = readDrawing("texts.dxf", drawing(entities));
    EXPECT_EQ(part.name, "Flange");
    EXPECT_EQ(part.nameLabel.text, "Flange");
    EXPECT_EQ(part.nameLabel.x, 3);
    EXPECT_EQ(part.nameLabel.y, 4);
    EXPECT_EQ(part.nameLabel.angle, 30);
    EXPECT_EQ(part.nameLabel.height, 2.5);
    EXPECT_EQ(part.thickness, 12.5);
    EXPECT_EQ(part.thickLabel.text, "12.5");
    EXPECT_EQ(part.thickLabel.x, 1);
    EXPECT_EQ(part.thickLabel.y, -2);
    EXPECT_EQ(part.thickLabel.angle, 0);
    EXPECT_EQ(part.thickLabel.height, 0.75);
    EXPECT_EQ(part.chordLength, 5.0);
}

TEST(DxfTextTest, TextsDecideByTheirExactPrefix) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::string partName;
        double thickness;
    };
    const std::string longName(60, 'n');
    // Prefixes are compared exactly: a capital letter, a leading blank or a missing "=" makes the
    // text an ordinary note, and the defaults "NoName" and 10 stay. The limit of 49 characters
    // includes the prefix, so "name:" leaves room for 49 - 5 = 44 letters. An empty name and an
    // unreadable thickness do count as given, and replace the defaults with "" and 0.
    const Case cases[] = {
        {"other texts change nothing",
         {"a note", "Name:Big", " name:Lead", "thick 3", "THICK=4"},
         "NoName",
         10.0},
        {"a later text replaces an earlier one",
         {"name:First", "thick=2", "name:Second", "thick=3"},
         "Second",
         3.0},
        {"a text keeps its first 49 characters", {"name:" + longName}, std::string(44, 'n'), 10.0},
        {"an empty name", {"name:"}, "", 10.0},
        {"a thickness that is no number", {"thick=abc"}, "NoName", 0.0},
        {"the rest of the text is the name, blanks included", {"name: A b:c "}, " A b:c ", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entities = rectangle(0, 0, 10, 4);
        for (const std::string& t : c.texts)
            entities += text(0, 0, 1, t);
        const Part part = readDrawing("prefix.dxf", drawing(entities));
        EXPECT_EQ(part.name, c.partName);
        EXPECT_EQ(part.thickness, c.thickness);
    }
}

TEST(DxfTextTest, WithoutANameTextTheLabelSitsAtTheCentroid) {
    // The centroid of the 10 x 4 rectangle is (5, 2), and the label's height is a tenth of the
    // side of length 4.
    const Part part = readDrawing("noname.dxf", drawing(rectangle(0, 0, 10, 4)));
    EXPECT_EQ(part.name, "NoName");
    EXPECT_EQ(part.nameLabel.text, "NoName");
    EXPECT_EQ(part.nameLabel.x, 5);
    EXPECT_EQ(part.nameLabel.y, 2);
    EXPECT_EQ(part.nameLabel.angle, 0);
    EXPECT_EQ(part.nameLabel.height, 0.1 * 4);
    EXPECT_EQ(part.centroid.x, 5);
    EXPECT_EQ(part.centroid.y, 2);
    EXPECT_EQ(part.thickness, 10.0);
}

// --- drawings that cannot be used

TEST(DxfReaderDeathTest, AnOpenPolylineIsAnOpenContourWithItsEnds) {
    // Written with ezdxf as DXF 2000: a 100 x 50 rectangle of LINEs, a closed LWPOLYLINE square,
    // an open POLYLINE from (30, 30) to (40, 40), an open SPLINE through fit points from (5, 40)
    // to (35, 45), an ELLIPSE and a block definition nothing inserts.
    const std::string path =
        std::string(SHEETNEST_SOURCE_DIR) + "/tests/input/fixtures/mixed_entities.dxf";
    // The ends expected are those of the open SPLINE, (5, 40) and (35, 45), although the POLYLINE
    // is open as well. The pattern allows either end to be named first.
    EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                ::testing::ExitedWithCode(1),
                "的轮廓没有闭合: 一端在\\((5, 40|35, 45)\\), 另一端在\\((5, 40|35, 45)\\)!");
}

TEST(DxfReaderDeathTest, DrawingsThatCannotBeOpened) {
    const std::string dir = std::filesystem::path(writeTempFile("probe.txt", "")).parent_path();
    // Each with the system's reason.
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/missing.dxf", "No such file or directory"},
        {std::string(), "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        // The path goes into the pattern as it stands, so the temporary folder's name must not
        // contain characters with a special meaning in a regular expression, apart from the dot,
        // which also matches itself.
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1), "零件\"" + path + "\"读取失败! " + reason + "\n");
    }
}

TEST(DxfReaderDeathTest, DrawingsOfWideTextNameTheirEncoding) {
    // Read as bytes, every line of them is garbage: the drawing had "no outline of area".
    std::string wide;
    // A zero byte before every ASCII character gives big-endian UTF-16.
    for (char c : drawing(rectangle(0, 0, 4, 2))) {
        wide += '\0';
        wide += c;
    }
    // Once with the byte order mark and once without, where only the zero bytes can give the
    // encoding away. The pattern is anchored at both ends, so this one message must be all that
    // the child prints.
    for (const std::string& content : {"\xFE\xFF" + wide, wide}) {
        const std::string path = writeTempFile("wide.dxf", content);
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1),
                    "^零件\"" + path + "\"为UTF-16编码的文本, 请改存为GBK或UTF-8编码!\n$");
    }
    // A UTF-8 drawing with its byte order mark is read as without it.
    const Part marked = readDrawing("marked.dxf", "\xEF\xBB\xBF" + drawing(rectangle(0, 0, 4, 2)));
    EXPECT_EQ(marked.netArea, 8);
}

TEST(DxfReaderTest, DrawingEndingInsideAnEntityKeepsWhatWasRead) {
    const std::string entities = rectangle(0, 0, 10, 4) + text(1, 1, 1, "name:Last");
    const std::string unterminated = "  0\nSECTION\n  2\nENTITIES\n" + entities;
    // There is no ENDSEC and no EOF, and the last newline is cut off too, so the file ends right
    // after the value "name:Last". The final group must still be taken and its entity completed.
    const Part part =
        readDrawing("unterminated.dxf", unterminated.substr(0, unterminated.size() - 1));
    EXPECT_EQ(part.name, "Last");
    EXPECT_EQ(part.outLoop.count(), 4);
}

TEST(DxfReaderDeathTest, EntitiesWithoutTheirCoordinatesAreRefused) {
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    const std::string lineBody =
        "  0\nLINE\n" + group(" 10", 0.0) + group(" 20", 0.0) + group(" 11", 10.0);
    // Each entity lacks one group its shape cannot do without, and the next code 0 ends it before
    // that group appears. A missing group has no line of its own, so the message gives the line of
    // the entity's name.
    const Case cases[] = {
        {"LINE without 21", drawing(lineBody), "的LINE实体缺少坐标!"},
        {"ARC without 51",
         drawing("  0\nARC\n" + group(" 10", 0.0) + group(" 20", 0.0) + group(" 40", 1.0) +
                 group(" 50", 0.0)),
         "的ARC实体缺少圆心、半径或角度!"},
        {"ARC without 40",
         drawing("  0\nARC\n" + group(" 10", 0.0) + group(" 20", 0.0) + group(" 50", 0.0) +
                 group(" 51", 90.0)),
         "的ARC实体缺少圆心、半径或角度!"},
        {"CIRCLE without 40", drawing("  0\nCIRCLE\n" + group(" 10", 0.0) + group(" 20", 0.0)),
         "的CIRCLE实体缺少圆心或半径!"},
        {"CIRCLE without 10", drawing("  0\nCIRCLE\n" + group(" 20", 0.0) + group(" 40", 3.0)),
         "的CIRCLE实体缺少圆心或半径!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // the entity's name stands on line 6, after the section header
        const std::string path = writeTempFile("missing_code.dxf", c.content);
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1), "零件\"" + path + "\"第6行" + c.message + "\n");
    }
}

TEST(DxfReaderDeathTest, NumbersOutOfRangeAreRefused) {
    struct Case {
        const char* name;
        std::string entities;
        int lineNumber;
        const char* message;
    };
    const Case cases[] = {
        {"coordinate too large for a double", "  0\nLINE\n 10\n1e999\n", 8, "行的数值超出范围!"},
        {"thickness too large for a double", text(0, 0, 1, "thick=1e400"), 18, "行的数值超出范围!"},
        {"arc angle beyond a million degrees",
         "  0\nARC\n" + group(" 10", 0.0) + group(" 20", 0.0) + group(" 40", 1.0) +
             group(" 50", 0.0) + group(" 51", -2e6),
         6, "行的ARC实体角度超出范围!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile("range.dxf", drawing(c.entities));
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1),
                    "零件\"" + path + "\"第" + std::to_string(c.lineNumber) + c.message + "\n");
    }
}

TEST(DxfReaderDeathTest, DrawingsTooLargeToMeasureAreRefused) {
    // 1e200 overflows the area; 1e150 keeps the area finite but overflows the centroid sums.
    for (const double size : {1e200, 1e150}) {
        const std::string path =
            writeTempFile("huge_rectangle.dxf", drawing(rectangle(0, 0, size, size)));
        EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                    ::testing::ExitedWithCode(1),
                    "零件\"" + path + "\"的坐标过大, 面积或形心超出范围!\n");
    }
    // The centroid sums grow with the cube of the size. For 1e100 they reach about 1e300, still
    // below the largest double of about 1.8e308, while 1e150 would need 1e450.
    const Part large = readDrawing("large.dxf", drawing(rectangle(0, 0, 1e100, 1e100)));
    EXPECT_EQ(large.netArea, 1e100 * 1e100);
}

TEST(DxfReaderDeathTest, HolesOutweighingTheOutlineAreRefused) {
    // Two overlapping circles of radius 4.5 in a 10 x 10 square: each hole is smaller than the
    // square, together they are larger.
    const std::string path =
        writeTempFile("overlapping_holes.dxf",
                      drawing(rectangle(0, 0, 10, 10) + circle(4.5, 5, 4.5) + circle(5.5, 5, 4.5)));
    // Each circle is 28.3 long and becomes a hexagon of area 6 * 0.5 * 20.25 * sin(60°) = 52.6.
    // Two of them make 105.2 against the square's 100; their overlap is not taken off, as the
    // holes' areas are simply added.
    EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                ::testing::ExitedWithCode(1),
                "零件\"" + path + "\"的内孔面积之和大于外轮廓面积!\n");
    // One such hole leaves a part of positive area.
    const Part one =
        readDrawing("one_hole.dxf", drawing(rectangle(0, 0, 10, 10) + circle(5, 5, 4.5)));
    // With a single hexagon about 100 - 52.6 = 47.4 remains.
    EXPECT_GT(one.netArea, 0);
    EXPECT_EQ(one.innerLoops.count(), 1);
}

TEST(DxfReaderDeathTest, TooManyChordsAreRefused) {
    // A circle of radius 1e7 is 6.28e7 long and would need about 12.6 million chords of length 5,
    // far above the limit of two million.
    const std::string path =
        writeTempFile("huge_circle.dxf", drawing(rectangle(0, 0, 10, 10) + circle(0, 0, 1e7)));
    EXPECT_EXIT(withConsoleOnStderr([&] { testing::runOrExit([&] { Part().readDxf(path); }); }),
                ::testing::ExitedWithCode(1),
                "零件\"" + path + "\"的圆弧和圆需要的弦超过2000000条!\n");
}

TEST(DxfReaderDeathTest, DrawingsWithoutAreaAreRefused) {
    struct Case {
        const char* file;
        std::string entities;
    };
    // The flat circle and the two opposite lines do form closed contours, but each has only two
    // points and encloses nothing, so they are refused with the same message as a drawing without
    // any contour.
    const Case cases[] = {
        {"empty.dxf", ""},
        {"text_only.dxf", text(0, 0, 1, "name:Ghost")},
        {"flat_circle.dxf", circle(0, 0, 1)},
        {"there_and_back.dxf", line(0, 0, 10, 0) + line(10, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeTempFile(c.file, drawing(c.entities));
        // Runs without withConsoleOnStderr, since this message has to reach standard error by
        // itself.
        EXPECT_EXIT(testing::runOrExit([&] { Part().readDxf(path); }), ::testing::ExitedWithCode(1),
                    "Warning! 零件\"" + path + "\"没有面积大于零的轮廓!\n");
    }
}

// --- the shared hand-made drawing

TEST(DxfSharedDrawingTest, RoundedPlate) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    Part part;
    part.readDxf(shared + "/instances/dxf/handmade/rounded_plate.dxf");
    // The figures fit a 40 x 20 plate with corners of radius 5. Each corner arc is 7.85 long and
    // gets two chords, so three points at each of four corners make 12 vertices, and the corners
    // cost 4 * (25 - 17.68) = 29.29 of the 800.
    EXPECT_EQ(part.outLoop.count(), 12);
    EXPECT_NEAR(part.outLoop.area, 770.710678, 1e-6);
    ASSERT_EQ(part.innerLoops.count(), 1);
    const Polygon& hole = part.innerLoops[0];
    // Seven chords suit a circle of radius 5: 31.4 / 5 = 6.3 is rounded up, and 7 * 0.5 * 25 *
    // sin(2 * pi / 7) gives 68.41. Taken from the outline's 770.71, that leaves the net area
    // checked below.
    EXPECT_EQ(hole.count(), 7);
    EXPECT_NEAR(hole.area, 68.410255, 1e-6);
    EXPECT_EQ(std::count_if(hole.points.begin(), hole.points.end(),
                            [](const Point& p) { return p.x == 25 && p.y == 10; }),
              1);
    EXPECT_NEAR(part.netArea, 702.300423, 1e-6);
    EXPECT_EQ(part.thickness, 8);
    EXPECT_EQ(part.name, "RoundedPlate");
    EXPECT_EQ(part.nameLabel.x, 20);
    EXPECT_EQ(part.nameLabel.y, 17);
    EXPECT_EQ(part.nameLabel.height, 1.5);
    EXPECT_EQ(part.box().xMin, 0);
    EXPECT_EQ(part.box().xMax, 40);
    EXPECT_EQ(part.box().yMax, 20);
}

}  // namespace
}  // namespace sheetnest
