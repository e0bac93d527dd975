/*
 * Reads the chosen file before expanding its entries into parts, from which the job is made;
 * `drawing` matters for part lists only.
 */
#include "input/load_job.hpp"

#include "input/shapes_file.hpp"

namespace sheetnest {

Job loadJob(const std::string& path, PartSource source, const JobOptions& options,
            const DrawingOptions& drawing) {
    if (source == PartSource::PartFile) return makeJob(partsOf(readShapesFile(path)), options);
    return makeJob(partsOf(readPartListFile(path), drawing), options);
}

}  // namespace sheetnest
