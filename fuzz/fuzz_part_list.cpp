// Fuzzes the part list reader with its drawings. The input is a list file, optionally followed by
// a line "--drawing--" and the text of a drawing that is written as part.dxf beside the list, so
// the list can name it (or itself, or a file that is not there). Layouts are not evaluated.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "input/load_job.hpp"

using namespace sheetnest;

namespace {

constexpr std::string_view kSeparator = "\n--drawing--\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installQuietWarnings();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    const std::size_t split = input.find(kSeparator);
    const std::string_view list = input.substr(0, split);
    // Drawing paths stay inside the scratch folder: a path through another folder could name a
    // device that never ends, such as /dev/zero.
    if (list.find('/') != std::string_view::npos) return -1;
    const std::string_view drawing = split == std::string_view::npos
                                         ? std::string_view()
                                         : input.substr(split + kSeparator.size());
    fuzz::writeScratchFile("part.dxf", drawing);
    const std::string path = fuzz::writeScratchFile("list.txt", list);
    try {
        const Job job = loadJob(path, PartSource::PartDrawings, JobOptions{});
        for (const Part& part : job.parts)
            fuzz::checkAccepted(part);
    } catch (const fuzz::FatalEnd&) {
    }
    return 0;
}
