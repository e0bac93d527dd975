// Fuzzes the drawing reader and the contour assembly: the input is one part drawing, read into
// its parts as a part list reads each of its drawings. The first byte chooses the drawing options
// (arc tolerance, sheet unit, join tolerance), so that every path of the reader is reached; the
// rest is the drawing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "geometry/part.hpp"
#include "input/drawing_parts.hpp"

using namespace sheetnest;

namespace {

DrawingOptions optionsOf(std::uint8_t choice) {
    DrawingOptions options;
    const double tolerances[] = {0.0, 0.001, 0.05, 1.0};
    options.arcTolerance = tolerances[choice & 3];
    const LengthUnit units[] = {LengthUnit::kMillimetre, LengthUnit::kCentimetre,
                                LengthUnit::kMetre, LengthUnit::kInch};
    if (choice & 4) options.sheetUnit = units[(choice >> 3) & 3];
    if (choice & 32) options.joinTolerance = 0.5;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installQuietWarnings();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const DrawingOptions options = optionsOf(data[0]);
    const std::string path =
        fuzz::writeScratchFile("drawing.dxf", fuzz::asText(data + 1, size - 1));
    try {
        const std::vector<Part> parts = readDrawingParts(path, options);
        for (const Part& part : parts)
            fuzz::checkAccepted(part);
    } catch (const fuzz::FatalEnd&) {
    }
    return 0;
}
