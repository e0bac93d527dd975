// Figures for parts of very many holes: building a hole list by front insertion (and, for
// comparison, a vector that shifts every hole at each insertion), loading a part file of one part
// with n holes, and reading a drawing of n separate squares up to its refusal (every square but
// one is a hole outside the outline, so together they outweigh it).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "geometry/hole_list.hpp"
#include "geometry/part.hpp"
#include "input/shapes_file.hpp"

namespace {

namespace fs = std::filesystem;
using sheetnest::Point;
using sheetnest::Polygon;

// Gives fractional milliseconds from a clock that never runs backwards, so even short spans can be
// compared.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Corners go counter-clockwise from the lower left with side 2, so square(5, 0) covers x from 5 to
// 7.
Polygon square(double x, double y) {
    const Point points[4] = {{x, y}, {x + 2, y}, {x + 2, y + 2}, {x, y + 2}};
    Polygon p;
    p.setPoints(4, points);
    return p;
}

// The stream is closed before the function returns, so a caller can start its clock on a finished
// file. Opening it replaces an earlier file of the same name, and binary mode keeps the size equal
// to the text's, which the MB columns rely on.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One part of n square holes in rows of 200.
std::string partFileOfHoles(int n) {
    std::string out = "SheetLength: 1000\nSheetWidth: 1000\nSheetThickness 10\n";
    // Rounds up, so a part-filled last row still counts: 10,000 holes give 50 rows, 201 give 2.
    const int rows = (n + 199) / 200;
    // The outline leaves 3 units beyond the last holes. The last column starts at 1 + 4 * 199 =
    // 797 and ends at 799, against a width of 802; with 50 rows the top hole ends at 199, against
    // a height of 202.
    out += "Part\nName\nSieve\nOutLoop\n0,0\n802,0\n802," + std::to_string(4 * rows + 2) + "\n0," +
           std::to_string(4 * rows + 2) + "\nEndOutLoop\n";
    for (int k = 0; k < n; ++k) {
        // A pitch of 4 with side 2 leaves gaps of 2, so holes never touch. Hole 201 is in column 1
        // of row 1 and starts at (5, 5).
        const int x = 1 + 4 * (k % 200);
        const int y = 1 + 4 * (k / 200);
        out += "InnerLoop\n" + std::to_string(x) + "," + std::to_string(y) + "\n" +
               std::to_string(x + 2) + "," + std::to_string(y) + "\n" + std::to_string(x + 2) +
               "," + std::to_string(y + 2) + "\n" + std::to_string(x) + "," +
               std::to_string(y + 2) + "\nEndInnerLoop\n";
    }
    return out + "EndPart\n";
}

// Codes 10 and 20 hold the start point, 11 and 21 the end point. Whole numbers are written
// exactly, so edges that share a corner agree on it.
std::string line(int x1, int y1, int x2, int y2) {
    return "  0\nLINE\n  8\n0\n 10\n" + std::to_string(x1) + "\n 20\n" + std::to_string(y1) +
           "\n 11\n" + std::to_string(x2) + "\n 21\n" + std::to_string(y2) + "\n";
}

// n separate unit squares, 500 to a row, two units apart.
std::string drawingOfSquares(int n) {
    std::string out = "  0\nSECTION\n  2\nENTITIES\n";
    for (int k = 0; k < n; ++k) {
        const int x = 3 * (k % 500);
        const int y = 3 * (k / 500);
        // Each edge starts where the one before ends and the fourth returns to the first corner,
        // so every square closes by itself and shares no point with another.
        out += line(x, y, x + 1, y) + line(x + 1, y, x + 1, y + 1) + line(x + 1, y + 1, x, y + 1) +
               line(x, y + 1, x, y);
    }
    return out + "  0\nENDSEC\n  0\nEOF\n";
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "sheetnest-bench-holes";
    fs::create_directories(folder);

    std::printf("front insertion of n holes, then one copy (which reverses them)\n");
    std::printf("%10s %16s %16s\n", "n", "hole list ms", "vector ms");
    for (const int n : {10000, 40000, 160000}) {
        // The span covers building the squares, inserting them and the copy; the vector's span
        // below has no copy in it.
        auto start = std::chrono::steady_clock::now();
        sheetnest::HoleList holes;
        for (int k = 0; k < n; ++k)
            holes.pushFront(square(k, 0));
        const sheetnest::HoleList copy(holes);
        const double listMs = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        std::vector<Polygon> shifted;
        if (n <= 40000) {  // quadratic: the larger size would take minutes
            // Each insertion moves the k squares already there, about 800 million moves in all for
            // 40,000 holes and 16 times as many for 160,000.
            for (int k = 0; k < n; ++k)
                shifted.insert(shifted.begin(), square(k, 0));
        }
        // Here -1 marks a size that was not run, and the printed row says so.
        const double vectorMs = n <= 40000 ? millisecondsSince(start) : -1;
        std::printf("%10d %16.1f %16.1f%s\n", n, listMs, vectorMs,
                    n <= 40000 ? "" : "  (vector not run)");
        if (copy.count() != n) return 1;
    }

    std::printf("\npart file of one part with n holes: read and copied into a job\n");
    std::printf("%10s %12s %10s\n", "n", "MB", "load ms");
    for (const int n : {10000, 40000, 160000}) {
        const fs::path path = folder / "holes.txt";
        const std::string text = partFileOfHoles(n);
        writeFile(path, text);
        // The text is built and written before this point, so the figure covers only reading the
        // file and turning it into parts.
        const auto start = std::chrono::steady_clock::now();
        const sheetnest::LoadedParts loaded =
            sheetnest::partsOf(sheetnest::readShapesFile(path.string()));
        const double ms = millisecondsSince(start);
        std::printf("%10d %12.1f %10.1f\n", n, static_cast<double>(text.size()) / 1e6, ms);
        // A load that lost or split anything would make the time meaningless, so the run stops
        // with exit code 1.
        if (loaded.parts.count() != 1 || loaded.parts[0].innerLoops.count() != n) return 1;
    }

    std::printf("\ndrawing of n separate unit squares (4 LINEs each), read up to its refusal\n");
    std::printf("%10s %12s %12s  %s\n", "n", "MB", "read ms", "outcome");
    // At 500 squares to a row these make 125 and 500 rows, or 250,000 and 1,000,000 LINEs.
    for (const int n : {62500, 250000}) {
        const fs::path path = folder / "squares.dxf";
        const std::string text = drawingOfSquares(n);
        writeFile(path, text);
        std::string outcome = "accepted";
        // Started outside the try block so that a refused read is timed as well. The part is
        // destroyed when the block is left, so that is in the figure too.
        const auto start = std::chrono::steady_clock::now();
        try {
            sheetnest::Part part;
            part.readDxf(path.string());
        } catch (const sheetnest::Error& e) {
            outcome = std::string("refused: ") + e.message();
        }
        const double ms = millisecondsSince(start);
        std::printf("%10d %12.1f %12.1f  %s\n", n, static_cast<double>(text.size()) / 1e6, ms,
                    outcome.c_str());
    }
    fs::remove_all(folder);
    return 0;
}
