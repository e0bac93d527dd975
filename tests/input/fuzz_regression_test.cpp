// Inputs that once crashed a reader, hung it or made it produce a part that could not be measured
// or had a negative area (found by the fuzz targets in fuzz/ or while trying bad inputs by hand).
// Each is loaded in a child process, the way the program loads it: it must end cleanly, with status
// 0 when the input is accepted and status 1 with its message when it is refused, never with a
// signal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "geometry/part.hpp"
#include "input/load_job.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

enum class Reader { PartFile, PartList, Drawing };

struct Case {
    const char* name;
    Reader reader;
    std::string input;    // the part file, the list file or the drawing
    std::string drawing;  // for a part list: written as <name>.dxf, named by "@DRAWING@"
    int status;           // expected exit status
    const char* message;  // a piece of the message on standard error ("" when none)
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::string kHeader = "SheetLength: 60\nSheetWidth: 30\nSheetThickness 10\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

void load(const Case& c);

// Loads the case and ends the process with status 0; a refused input ends it as the program
// does, with status 1.
[[noreturn]] void loadAndExit(const Case& c) {
    testing::runOrExit([&] { load(c); });
    std::exit(0);
}

void load(const Case& c) {
    const std::string base = std::string("fuzz-regression-") + c.name;
    switch (c.reader) {
        case Reader::PartFile: {
            loadJob(testing::writeTempFile(base + ".txt", c.input), PartSource::PartFile, {});
            break;
        }
        case Reader::PartList: {
            const std::string drawing = testing::writeTempFile(base + ".dxf", c.drawing);
            loadJob(testing::writeTempFile(base + ".lst", replaced(c.input, "@DRAWING@", drawing)),
                    PartSource::PartDrawings, {});
            break;
        }
        case Reader::Drawing: {
            Part part;
            part.readDxf(testing::writeTempFile(base + ".dxf", c.input));
            break;
        }
    }
}

std::vector<Case> cases() {
    return {
        // Each coordinate is finite, but the area and the centroid multiply them: the centroid
        // overflowed to nan and the drawing showed the part's name at "-nan".
        {"centroid_overflow", Reader::PartFile,
         kHeader + "Part\nOutLoop\n0,0\n1e150,0\n1e150,1e150\nEndOutLoop\nEndPart\n", "", 1,
         "面积或形心超出范围"},
        {"area_overflow", Reader::PartFile,
         kHeader + "Part\nName\nWide\nOutLoop\n-1e300,0\n1e300,0\n1e300,1e300\nEndOutLoop\n"
                   "EndPart\n",
         "", 1, "零件\"Wide\"坐标过大"},
        // A hole larger than the outline gave the part a negative net area, and the layout a
        // negative efficiency.
        {"hole_larger_than_outline", Reader::PartFile,
         kHeader + "Part\nName\nRing\nOutLoop\n0,0\n4,0\n4,4\n0,4\nEndOutLoop\nInnerLoop\n-1,-1\n"
                   "5,-1\n5,5\n-1,5\nEndInnerLoop\nEndPart\n",
         "", 1, "第13行开始的内孔不在外轮廓内"},
        // A hole as large as the outline leaves no material: refused.
        {"hole_as_large_as_outline", Reader::PartFile,
         kHeader + "Part\nOutLoop\n0,0\n4,0\n4,4\n0,4\nEndOutLoop\nInnerLoop\n0,0\n4,0\n4,4\n0,4\n"
                   "EndInnerLoop\nEndPart\n",
         "", 1, "的内孔面积之和不小于外轮廓面积, 零件没有材料"},
        // The largest coordinates that still measure are accepted.
        {"large_but_measurable", Reader::PartFile,
         kHeader + "Part\nOutLoop\n0,0\n1e100,0\n1e100,1e100\nEndOutLoop\nEndPart\n", "", 0, ""},
    };
}

class FuzzRegressionTest : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzRegressionTest, EndsCleanly) {
    const Case& c = GetParam();
    EXPECT_EXIT(loadAndExit(c), ::testing::ExitedWithCode(c.status), c.message) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegressionTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sheetnest
