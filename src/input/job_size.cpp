#include "input/job_size.hpp"

namespace sheetnest {

std::int64_t vertexCount(const Part& part) {
    std::int64_t n = part.outLoop.count();
    for (const Polygon& hole : part.innerLoops)
        n += hole.count();
    return n;
}

JobSize::Passed JobSize::add(std::int64_t copies, std::int64_t vertices) {
    if (copies <= 0) return Passed::kNone;
    if (copies > kMaxJobParts - parts_) return Passed::kParts;
    // Compared by division: the product of a huge count and a huge part need not fit.
    if (vertices > 0 && copies > (kMaxJobVertices - vertices_) / vertices) {
        return Passed::kVertices;
    }
    parts_ += copies;
    vertices_ += copies * vertices;
    return Passed::kNone;
}

}  // namespace sheetnest
