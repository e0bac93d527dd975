// The bounds on the size of a whole job, over all the blocks or drawings its files give: the
// parts (every copy counts) and their vertices (outlines and holes), so that a short file cannot
// ask for more memory than any machine has.
#pragma once

#include <cstdint>

#include "geometry/part.hpp"

namespace sheetnest {

constexpr std::int64_t kMaxJobParts = 1000000;
constexpr std::int64_t kMaxJobVertices = 10000000;

// The vertices of a part: its outline's and all its holes'.
std::int64_t vertexCount(const Part& part);

class JobSize {
  public:
    enum class Passed { kNone, kParts, kVertices };

    // Counts `copies` more copies of a part of `vertices` vertices; says which bound they pass,
    // if any (the parts' first). A negative count is no copies.
    Passed add(std::int64_t copies, std::int64_t vertices);

  private:
    std::int64_t parts_ = 0;
    std::int64_t vertices_ = 0;
};

}  // namespace sheetnest
