// Fuzzes the part file reader: the input is a whole part file, loaded as the program loads it.
// Layouts are not evaluated; a refused file must end through the fatal path, nothing else.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "input/load_job.hpp"

using namespace sheetnest;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installQuietWarnings();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeScratchFile("SHAPES0.txt", fuzz::asText(data, size));
    try {
        const Job job = loadJob(path, PartSource::PartFile, JobOptions{});
        for (const Part& part : job.parts) {
            fuzz::checkAccepted(part);
            if (part.netArea < 0) __builtin_trap();  // holes may not outweigh the outline
        }
    } catch (const fuzz::FatalEnd&) {
    }
    return 0;
}
