// Fuzzes the drawing reader and the contour assembly: the input is one part drawing, read into a
// part as a part list reads each of its drawings.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "geometry/part.hpp"

using namespace sheetnest;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installQuietWarnings();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeScratchFile("drawing.dxf", fuzz::asText(data, size));
    try {
        Part part;
        part.readDxf(path);
        fuzz::checkAccepted(part);
    } catch (const fuzz::FatalEnd&) {
    }
    return 0;
}
