// Reading a whole job from its file: the part file, or the part list file with its drawings.
#pragma once

#include <string>

#include "job/job.hpp"

namespace sheetnest {

enum class PartSource { PartFile, PartDrawings };

Job loadJob(const std::string& path, PartSource source, const JobOptions& options);

}  // namespace sheetnest
