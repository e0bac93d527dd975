#include "geometry/fatal.hpp"
#include "job/nest_job.hpp"

namespace sheetnest {

void NestJob::readPartListFile(const std::string&) {
    fatal("part list files are not yet supported");
}

}  // namespace sheetnest
