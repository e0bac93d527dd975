// The drawing reader on drawings written by an independent writer (ezdxf, run at test time):
// the right number of parts and the right net area for each production-style case, and a clear
// message for each bad drawing. The expected areas are worked out here from the shapes drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "input/drawing_parts.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

const double kPi = std::acos(-1.0);

// The folder of the battery's drawings, written once per test run; "" when ezdxf is missing.
const std::string& batteryFolder() {
    static const std::string folder = [] {
        const std::filesystem::path dir =
            std::filesystem::path(testing::writeTempFile("battery.probe", "")).parent_path() /
            "battery";
        std::filesystem::create_directories(dir);
        const std::string command = "/usr/bin/python3 " + std::string(SHEETNEST_SOURCE_DIR) +
                                    "/tests/input/fixtures/make_battery.py " + dir.string() +
                                    " > /dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? dir.string() : std::string();
    }();
    return folder;
}

std::string drawingPath(const std::string& name) {
    return batteryFolder() + "/" + name + ".dxf";
}

struct GoodCase {
    const char* name;
    DrawingOptions options;
    std::vector<double> netAreas;  // sorted
    // How far the polygon's area may lie from the shape's: the arc tolerance times the length of
    // the curves, or what small gaps cost.
    double slack;
    // Outlines from outside and holes from inside: the nested area is never below the real one.
    bool covers;
};

DrawingOptions tolerance(double t) {
    DrawingOptions o;
    o.arcTolerance = t;
    return o;
}

std::vector<GoodCase> goodCases() {
    const double plate = 800 - 25 * kPi;  // 40 x 20 with a hole of radius 5
    DrawingOptions inchToMm = tolerance(0.001);
    inchToMm.sheetUnit = LengthUnit::kMillimetre;
    DrawingOptions wideJoin;
    wideJoin.joinTolerance = 0.1;
    return {
        {"lwpolyline_bulges", tolerance(0.001), {5600}, 0.001 * 370, true},
        {"polyline_slot", tolerance(0.001), {1200 + 100 * kPi}, 0.001 * 190, true},
        // Splines are cut into chords within the tolerance, on either side of the curve.
        {"splines", tolerance(0.001), {900, 400 * kPi}, 0.001 * 130, false},
        {"ellipses", tolerance(0.001), {100 * kPi, 450 * kPi}, 0.001 * 300, true},
        {"block_rotated_scaled", tolerance(0.001), {4 * plate}, 0.001 * 300, true},
        {"block_mirrored_stretched", tolerance(0.001), {plate, 1600 - 50 * kPi}, 0.001 * 300, true},
        {"block_nested", tolerance(0.001), std::vector<double>(4, plate / 4), 0.001 * 100, true},
        {"minsert", tolerance(0.001), std::vector<double>(6, plate), 0.001 * 200, true},
        {"inch_plate", inchToMm, {(8 - 0.25 * kPi) * 25.4 * 25.4}, 0.001 * 400, true},
        {"small_gaps", {}, {1000}, 0.5, false},
        {"gap_005", wideJoin, {1000}, 2.5, false},
        {"several_parts", tolerance(0.001), {225 * kPi, 1600 - 100 * kPi, 2800}, 0.001 * 500, true},
        {"clutter", {}, {300}, 1e-9, false},
        {"disc_with_hole", tolerance(0.01), {84 * kPi}, 0.01 * 2 * kPi * 14, true},
    };
}

TEST(DxfBatteryTest, PartsAndNetAreas) {
    if (batteryFolder().empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    for (const GoodCase& c : goodCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Part> parts = readDrawingParts(drawingPath(c.name), c.options);
        std::vector<double> areas;
        for (const Part& p : parts)
            areas.push_back(p.netArea);
        std::sort(areas.begin(), areas.end());
        ASSERT_EQ(areas.size(), c.netAreas.size());
        for (std::size_t i = 0; i < areas.size(); ++i) {
            EXPECT_NEAR(areas[i], c.netAreas[i], c.slack) << i;
            if (c.covers) {
                EXPECT_GE(areas[i], c.netAreas[i] - 1e-9) << i;
            }
        }
    }
}

TEST(DxfBatteryTest, NamesOfPartsFromOneDrawing) {
    if (batteryFolder().empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    std::vector<std::string> names;
    for (const Part& p : readDrawingParts(drawingPath("several_parts"), {}))
        names.push_back(p.name);
    std::sort(names.begin(), names.end());
    // The disc holds its own name text; the other two take the drawing's name and a number.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Disc");
    EXPECT_TRUE(names[1].starts_with("Set-")) << names[1];
    EXPECT_TRUE(names[2].starts_with("Set-")) << names[2];
    EXPECT_NE(names[1], names[2]);
    EXPECT_EQ(readDrawingParts(drawingPath("clutter"), {}).front().name, "Cluttered");
    EXPECT_EQ(readDrawingParts(drawingPath("lwpolyline_bulges"), {}).front().name, "Rounded");
}

// Distance from the origin to the line through a and b.
double lineDistance(const Point& a, const Point& b) {
    return std::fabs(a.x * b.y - a.y * b.x) / std::hypot(b.x - a.x, b.y - a.y);
}

TEST(DxfBatteryTest, ArcToleranceCoversTheOutlineAndStaysInsideTheHole) {
    if (batteryFolder().empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    for (const double t : {0.1, 0.01, 0.001}) {
        SCOPED_TRACE(t);
        const std::vector<Part> parts =
            readDrawingParts(drawingPath("disc_with_hole"), tolerance(t));
        ASSERT_EQ(parts.size(), 1u);
        const Part& part = parts.front();
        // Every edge of the outline stays outside the circle of radius 10, no vertex farther than
        // the tolerance from it.
        const std::vector<Point>& out = part.outLoop.points;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_GE(lineDistance(out[i], out[(i + 1) % out.size()]), 10 - 1e-9);
            EXPECT_LE(std::hypot(out[i].x, out[i].y), 10 + t + 1e-9);
        }
        ASSERT_EQ(part.innerLoops.count(), 1);
        const std::vector<Point>& hole = part.innerLoops[0].points;
        for (std::size_t i = 0; i < hole.size(); ++i) {
            EXPECT_LE(std::hypot(hole[i].x, hole[i].y), 4 + 1e-9);
            EXPECT_GE(lineDistance(hole[i], hole[(i + 1) % hole.size()]), 4 - t - 1e-9);
        }
    }
}

// Console lines go to standard output; a death test matches standard error.
void withConsoleOnStderr(const std::function<void()>& statement) {
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    statement();
}

TEST(DxfBatteryDeathTest, BadDrawingsGetAClearMessage) {
    if (batteryFolder().empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"open_contour",
         "open_contour.dxf\"的轮廓没有闭合: 一端在\\(0, (0|3)\\), 另一端在\\(0, (0|3)\\)!"},
        {"gap_005", "gap_005.dxf\"的轮廓没有闭合: 一端在\\(0, (0|0.05)\\)"},
        {"bow_tie", "bow_tie.dxf\"的外轮廓自相交"},
        {"self_inserting_block",
         "self_inserting_block.dxf\"第[0-9]+行的INSERT: 块\"[AB]\"插入了自身!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = drawingPath(c.name);
        EXPECT_EXIT(
            withConsoleOnStderr([&] { testing::runOrExit([&] { readDrawingParts(path, {}); }); }),
            ::testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
}  // namespace sheetnest
