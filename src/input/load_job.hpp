// Reading a whole job from its file: the part file, or the part list file with its drawings.
#pragma once

#include <string>

#include "job/drawing_options.hpp"
#include "job/job.hpp"

namespace sheetnest {

enum class PartSource { PartFile, PartDrawings };

// `drawing` says how the drawings of a part list are read.
Job loadJob(const std::string& path, PartSource source, const JobOptions& options,
            const DrawingOptions& drawing = {});

}  // namespace sheetnest
