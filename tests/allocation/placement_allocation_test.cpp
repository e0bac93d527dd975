// The placement's inner loops allocate nothing: the heap allocations of laying out an order do
// not grow with the number of candidates or of trials. A job is laid out on a coarse grid and on
// one with sixteen times the points (and many times the trials), each twice so that the working
// storage has grown to size, and the second layouts must allocate equally often.
//
// Its own program, because it counts every allocation of the process through a replaced global
// operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "placement/layout_evaluator.hpp"
#include "support/test_support.hpp"

namespace {
std::atomic<std::int64_t> allocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Not inlined: inlined into a caller that used the library's new, the compiler would take the
// free for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace sheetnest {
namespace {

struct Count {
    std::int64_t allocations = 0;
    std::int64_t trials = 0;
};

// The allocations and trials of the second layout of `order` on a grid of `step`.
Count secondLayout(const std::string& path, double step, const std::vector<std::int32_t>& order,
                   bool plain) {
    const Job job = loadJob(path, PartSource::PartFile, JobOptions{2, step});
    LayoutEvaluator evaluator(job);
    evaluator.plainCandidateScan = plain;
    evaluator.layOut(order);
    evaluator.restore();
    evaluator.counters = PlacementCounters{};
    const std::int64_t before = allocations;
    evaluator.layOut(order);
    Count c;
    c.allocations = allocations - before;
    c.trials = evaluator.counters.trials;
    return c;
}

TEST(PlacementAllocationTest, LayingOutAllocatesNoMoreOnAFinerGrid) {
    // Frames with holes, L shapes and triangles, two orientations.
    const std::string text =
        "SheetLength: 60\nSheetWidth: 20\nSheetThickness 10\n"
        "\nPart\nName\nframe\nPartNumOfSameType\n2\nOutLoop\n0,0\n8,0\n8,6\n0,6\nEndOutLoop\n"
        "InnerLoop\n1,1\n7,1\n7,5\n1,5\nEndInnerLoop\nEndPart\n"
        "\nPart\nName\nangle\nPartNumOfSameType\n3\nOutLoop\n0,0\n5,0\n5,1.5\n1.5,1.5\n1.5,4\n"
        "0,4\nEndOutLoop\nEndPart\n"
        "\nPart\nName\nwedge\nPartNumOfSameType\n4\nOutLoop\n0,0\n6,0.5\n0.5,2.5\nEndOutLoop\n"
        "EndPart\n";
    const std::string path = testing::writeTempFile("allocation.txt", text);
    const std::vector<std::int32_t> order = {0, 5, 1, 6, 2, 7, 3, 8, 4};
    for (const bool plain : {false, true}) {
        const Count coarse = secondLayout(path, 0.5, order, plain);
        const Count fine = secondLayout(path, 0.125, order, plain);
        EXPECT_GT(fine.trials, 2 * coarse.trials) << (plain ? "plain scan" : "scan");
        EXPECT_EQ(fine.allocations, coarse.allocations) << (plain ? "plain scan" : "scan");
    }
}

}  // namespace
}  // namespace sheetnest
