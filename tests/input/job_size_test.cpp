/*
 * Feeds sequences of copies and vertices to a running total and checks which bound, a million
 * parts or ten million vertices, the last add reports as passed.
 */
#include "input/job_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace sheetnest {
namespace {

using Passed = JobSize::Passed;

TEST(JobSizeTest, BoundsArePassedByTheFirstCopyBeyondThem) {
    constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> adds;  // copies, vertices
        Passed last;                                              // what the last add says
    };
    // The exact case sums to 4 + 999998 * 10 + 16 = 10000000 vertices, which is still within the
    // bound. 999998 * (kHuge / 2) does not fit in 64 bits, yet must count as too many vertices. In
    // the last case the refused 2 leave 999999 parts, so one more just fits.
    const std::vector<Case> cases = {
        {"a million parts in two blocks", {{999999, 3}, {1, 3}}, Passed::kNone},
        {"one more part", {{999999, 3}, {1, 3}, {1, 3}}, Passed::kParts},
        {"ten million vertices exactly", {{1, 4}, {999998, 10}, {1, 16}}, Passed::kNone},
        {"one vertex more", {{1, 4}, {999998, 10}, {1, 17}}, Passed::kVertices},
        {"the parts are checked first", {{1000000, 10}, {1, kHuge}}, Passed::kParts},
        {"a product beyond the integers", {{2, 3}, {999998, kHuge / 2}}, Passed::kVertices},
        {"no copies of a huge part", {{0, kHuge}, {-5, kHuge}, {1000000, 10}}, Passed::kNone},
        {"a refused add counts nothing", {{999999, 1}, {2, 1}, {1, 1}}, Passed::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new total for each case, since adds accumulate.
        JobSize size;
        Passed last = Passed::kNone;
        for (const auto& [copies, vertices] : c.adds)
            last = size.add(copies, vertices);
        EXPECT_EQ(last, c.last);
    }
}

}  // namespace
}  // namespace sheetnest
