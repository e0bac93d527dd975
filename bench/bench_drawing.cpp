// Figures for reading large part drawings: a closed LWPOLYLINE of 100,000 vertices (with and
// without bulges), a CIRCLE far from the origin whose chords all share a few end-point cells when
// the cells are sized by the coordinates' magnitude, and a square with 1,000,000 zero-length LINEs
// beside it. Each drawing is written once and read a few times; the best time is printed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "input/drawing_parts.hpp"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string number(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string entities(const std::string& body) {
    return "  0\nSECTION\n  2\nENTITIES\n" + body + "  0\nENDSEC\n  0\nEOF\n";
}

// A star-shaped closed polyline of n vertices, radius between 800 and 1000; every other segment
// an arc of small bulge when `bulges`.
std::string polylineDrawing(int n, bool bulges) {
    const double pi = std::acos(-1.0);
    std::string body = "  0\nLWPOLYLINE\n  8\n0\n 90\n" + std::to_string(n) + "\n 70\n1\n";
    body.reserve(static_cast<std::size_t>(n) * 60);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        const double r = 900 + 100 * std::sin(37.0 * a);
        body += " 10\n" + number(r * std::cos(a)) + "\n 20\n" + number(r * std::sin(a)) + "\n";
        if (bulges && i % 2 == 1) body += " 42\n0.01\n";
    }
    return entities(body);
}

std::string circleDrawing(double centre, double radius) {
    return entities("  0\nCIRCLE\n  8\n0\n 10\n" + number(centre) + "\n 20\n" + number(centre) +
                    "\n 40\n" + number(radius) + "\n");
}

std::string line(double x0, double y0, double x1, double y1) {
    return "  0\nLINE\n  8\n0\n 10\n" + number(x0) + "\n 20\n" + number(y0) + "\n 11\n" +
           number(x1) + "\n 21\n" + number(y1) + "\n";
}

std::string squareWithEmptyLines(int empty) {
    std::string body =
        line(0, 0, 100, 0) + line(100, 0, 100, 100) + line(100, 100, 0, 100) + line(0, 100, 0, 0);
    body.reserve(static_cast<std::size_t>(empty) * 50);
    for (int i = 0; i < empty; ++i)
        body += line(50, 50, 50, 50);
    return entities(body);
}

// n separate unit squares on a grid, each of four LINEs: n parts; each with a name text inside
// when `named`.
std::string separateSquares(int n, bool named = false) {
    std::string body;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        const double x = 2.0 * (i % side);
        const double y = 2.0 * (i / side);
        body += line(x, y, x + 1, y) + line(x + 1, y, x + 1, y + 1) + line(x + 1, y + 1, x, y + 1) +
                line(x, y + 1, x, y);
        if (named) {
            body += "  0\nTEXT\n 10\n" + number(x + 0.5) + "\n 20\n" + number(y + 0.5) +
                    "\n 40\n0.1\n  1\nname:P" + std::to_string(i) + "\n";
        }
    }
    return entities(body);
}

// A closed cubic spline of n control points on a circle of radius 1000 (knots left to the
// reader).
std::string splineDrawing(int n) {
    const double pi = std::acos(-1.0);
    std::string body = "  0\nSPLINE\n  8\n0\n 70\n1\n 71\n3\n";
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        body +=
            " 10\n" + number(1000 * std::cos(a)) + "\n 20\n" + number(1000 * std::sin(a)) + "\n";
    }
    body += " 10\n1000\n 20\n0\n";
    return entities(body);
}

void run(const char* name, const std::string& text, int repeats,
         const sheetnest::DrawingOptions& options = {}) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("sheetnest-bench-drawing-" + std::to_string(::getpid()) + ".dxf");
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    double best = 1e300;
    std::size_t parts = 0;
    std::size_t vertices = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        try {
            const std::vector<sheetnest::Part> read =
                sheetnest::readDrawingParts(path.string(), options);
            parts = read.size();
            vertices = read.empty() ? 0 : static_cast<std::size_t>(read.front().outLoop.count());
        } catch (const sheetnest::Error&) {
            parts = 0;  // refused
        }
        best = std::min(best, millisecondsSince(start));
    }
    std::filesystem::remove(path);
    std::printf("%-52s %9.1f MB  %zu part(s), outline of %zu vertices  %9.1f ms\n", name,
                static_cast<double>(text.size()) / 1e6, parts, vertices, best);
}

}  // namespace

int main() {
    sheetnest::setWarningSink([](std::string_view) {});
    std::printf("best of up to 3 reads of each drawing (0 parts: refused)\n");
    run("LWPOLYLINE, 100,000 vertices", polylineDrawing(100000, false), 3);
    run("LWPOLYLINE, 100,000 vertices, half bulges", polylineDrawing(100000, true), 3);
    run("CIRCLE at (1e13, 1e13), r 40,000", circleDrawing(1e13, 40000), 3);
    run("CIRCLE at (1e15, 1e15), r 40,000", circleDrawing(1e15, 40000), 3);
    run("CIRCLE at (0, 0), r 80,000", circleDrawing(0, 80000), 3);
    // Joined in full before the far square's area overflows and the drawing is refused.
    const double f = -1e300;
    const double d = 1e290;
    run("CIRCLE r 40,000 beside a square at -1e300 (refused)",
        entities("  0\nCIRCLE\n 10\n0\n 20\n0\n 40\n40000\n" + line(f, 0, f + d, 0) +
                 line(f + d, 0, f + d, d) + line(f + d, d, f, d) + line(f, d, f, 0)),
        1);
    run("CIRCLE at (0, 0), r 1,500,000 (1.9 million chords)", circleDrawing(0, 1500000), 1);
    run("SPLINE of 100,000 control points", splineDrawing(100000), 1);
    {
        // Every end point shared by 10,000 edges, one outline of 20,000 vertices on itself.
        std::string body;
        for (int i = 0; i < 5000; ++i)
            body += line(0, 0, 1, 0) + line(1, 0, 1, 1) + line(1, 1, 0, 1) + line(0, 1, 0, 0);
        run("5,000 copies of one square, stacked", entities(body), 1);
    }
    run("square + 1,000,000 zero-length LINEs", squareWithEmptyLines(1000000), 3);
    run("10,000 separate unit squares", separateSquares(10000), 1);
    run("40,000 separate unit squares", separateSquares(40000), 1);
    run("10,000 separate unit squares, each named", separateSquares(10000, true), 1);
    return 0;
}
