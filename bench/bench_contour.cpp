// Figures for joining the edges of a large part drawing: a polygon of 20,000 LINE edges written in
// shuffled order and random directions, with a few circle holes, read and assembled, and the
// plain quadratic scan on the same edges for comparison.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/hole_list.hpp"
#include "geometry/part.hpp"
#include "input/dxf_records.hpp"
#include "input/edge_join.hpp"

namespace {

using sheetnest::Edge;
using sheetnest::Point;

// The steady clock cannot be set back, so a span is never negative, and the double count keeps
// fractions of a millisecond.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The edges of a star-shaped polygon of n vertices around (0, 0), radius between 800 and 1000,
// shuffled and each turned either way.
std::vector<Edge> polygonEdges(int n, std::mt19937_64& rng) {
    // The vertices take rising angles and positive radii, so the outline cannot cross itself
    // whatever radii are drawn.
    std::uniform_real_distribution<double> radius(800.0, 1000.0);
    const double pi = std::acos(-1.0);
    std::vector<Point> vertices;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        const double r = radius(rng);
        vertices.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    std::vector<Edge> edges;
    for (int i = 0; i < n; ++i) {
        // The modulo closes the ring: for n = 5000 the last edge runs from vertex 4999 to vertex
        // 0. Neighbouring edges copy the same vertex, so their shared end is equal to the bit.
        Edge e{vertices[i], vertices[(i + 1) % n]};
        if (rng() & 1) std::swap(e.start, e.end);
        edges.push_back(e);
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    return edges;
}

std::string drawingText(const std::vector<Edge>& edges, int circles) {
    std::string out = "  0\nSECTION\n  2\nENTITIES\n";
    char buffer[256];
    for (const Edge& e : edges) {
        // Seventeen significant digits are enough to give back the same double, so ends that meet
        // in memory also meet in the file.
        std::snprintf(buffer, sizeof buffer,
                      "  0\nLINE\n  8\n0\n 10\n%.17g\n 20\n%.17g\n 11\n%.17g\n 21\n%.17g\n",
                      e.start.x, e.start.y, e.end.x, e.end.y);
        out += buffer;
    }
    // With five circles the centres run from -300 to 300, so the farthest reach is 320, well
    // inside the outline, and neighbours stay 110 apart.
    for (int c = 0; c < circles; ++c) {
        std::snprintf(buffer, sizeof buffer, "  0\nCIRCLE\n  8\n0\n 10\n%d\n 20\n0\n 40\n20\n",
                      -300 + 150 * c);
        out += buffer;
    }
    out += "  0\nTEXT\n 10\n0\n 20\n0\n 40\n10\n  1\nname:Bench\n  0\nENDSEC\n  0\nEOF\n";
    return out;
}

sheetnest::EdgeList listOf(const std::vector<Edge>& edges) {
    sheetnest::EdgeList list;
    // The list grows at its front, so the vector is walked backwards to keep its order: a, b, c is
    // pushed as c, b, a.
    for (auto it = edges.rbegin(); it != edges.rend(); ++it)
        list.pushFront(*it);
    return list;
}

// Joins every chain with the plain scan and returns the number of chains.
int scanAll(sheetnest::EdgeList& list) {
    int chains = 0;
    // The loop ends only because each scan takes the edges it joins off the list, so the caller's
    // list is empty afterwards.
    while (!list.empty()) {
        sheetnest::PointList chain;
        sheetnest::chainLoopByScan(list, chain);
        ++chains;
    }
    return chains;
}

}  // namespace

int main() {
    // The fixed seed repeats the same drawings from run to run. Both sizes draw from this one
    // generator, so the second polygon depends on the first.
    std::mt19937_64 rng(7);
    const int circles = 5;

    std::printf("%8s %8s %8s %10s %12s %12s %12s\n", "lines", "edges", "loops", "vertices",
                "readDxf_ms", "grid_ms", "scan_ms");
    for (const int n : {5000, 20000}) {
        const std::vector<Edge> polygon = polygonEdges(n, rng);
        const auto path = std::filesystem::temp_directory_path() / "sheetnest_bench_contour.dxf";
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the clock starts.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << drawingText(polygon, circles);

        auto start = std::chrono::steady_clock::now();
        sheetnest::Part part;
        part.readDxf(path.string());
        const double readMs = millisecondsSince(start);
        std::filesystem::remove(path);

        std::int64_t vertices = part.outLoop.count();
        for (const sheetnest::Polygon& hole : part.innerLoops)
            vertices += hole.count();

        // The same edges as readDxf assembles them: circle chords first, then the lines.
        sheetnest::EdgeList lines;
        for (const Edge& e : polygon)
            lines.pushFront(e);
        sheetnest::CircleList circleList;
        // Centres and radius must match the circles drawingText writes, or the joins below would
        // work on other edges than the file holds.
        for (int c = 0; c < circles; ++c)
            circleList.pushFront(sheetnest::Circle(Point(-300 + 150 * c, 0), 20));
        sheetnest::EdgeList all;
        part.collectEdges(lines, circleList, sheetnest::ArcList(), all);
        // Counted now because scanAll empties this list later. The figure is above n, as it
        // includes the circle chords.
        const std::int32_t edgeCount = all.count();

        // The grid join gets its own copy, made before the clock starts, so the scan still finds
        // its edges in the same order.
        sheetnest::EdgeList forGrid = listOf(std::vector<Edge>(all.begin(), all.end()));
        sheetnest::HoleList loops;
        start = std::chrono::steady_clock::now();
        part.assembleLoops(forGrid, loops);
        const double gridMs = millisecondsSince(start);

        start = std::chrono::steady_clock::now();
        const int scanChains = scanAll(all);
        const double scanMs = millisecondsSince(start);
        // Only the number of chains is compared, not their vertices, and a difference is printed
        // without changing the exit code.
        if (scanChains != loops.count()) std::printf("chain counts differ: %d\n", scanChains);

        std::printf("%8d %8d %8d %10lld %12.1f %12.1f %12.1f\n", n, edgeCount, loops.count(),
                    static_cast<long long>(vertices), readMs, gridMs, scanMs);
    }
    return 0;
}
