// Drawings whose coordinates carry float noise nest as clean ones do: every order a full default
// run lays out, and the strip search's layout, pass the final check. The noisy part files are
// made here from the shared instances, every coordinate moved by up to 1e-7 of the file's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "placement/feasibility.hpp"
#include "placement/sheet_sequence.hpp"
#include "search/orders/search_loop.hpp"
#include "search/strip/strip_job.hpp"
#include "search/strip/strip_search.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

// A vertex line "x,y" (or with a blank or tab) as two numbers; false for any other line.
bool vertexOf(const std::string& line, double& x, double& y) {
    const std::size_t cut = line.find_first_of(", \t");
    if (cut == std::string::npos || cut == 0) return false;
    char* end = nullptr;
    const std::string a = line.substr(0, cut), b = line.substr(cut + 1);
    x = std::strtod(a.c_str(), &end);
    if (end == a.c_str() || *end != 0) return false;
    y = std::strtod(b.c_str(), &end);
    return end != b.c_str() && (*end == 0 || *end == '\r');
}

// The part file at `path` with every vertex moved by up to `relative` of the file's size (the
// larger side of the box of all its vertices) in x and in y, printed with 15 digits.
std::string noisyCopy(const std::string& path, double relative, unsigned seed) {
    std::vector<std::string> lines;
    std::istringstream in(testing::readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        double x, y;
        if (!vertexOf(lines[i], x, y)) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const double size = std::max(x1 - x0, y1 - y0);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> noise(-relative * size, relative * size);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        double x, y;
        if (i >= 3 && vertexOf(lines[i], x, y)) {
            char text[96];
            std::snprintf(text, sizeof text, "%.15g,%.15g", x + noise(random), y + noise(random));
            out += text;
        } else {
            out += lines[i];
        }
        out += '\n';
    }
    return out;
}

// Lays out every order it is given, as the in-process evaluator does, and checks each layout.
Evaluator checkingEvaluator(const Job& job, std::vector<std::string>& faults) {
    auto layout = std::make_shared<SheetSequenceEvaluator>(job, Stock{});
    Evaluator evaluator;
    evaluator.evaluate = [layout, &faults, &job](const std::vector<Sequence>& batch,
                                                 std::int32_t count,
                                                 std::vector<EvaluationResult>& results) {
        results.resize(std::max(results.size(), static_cast<std::size_t>(count)));
        for (std::int32_t k = 0; k < count; ++k) {
            PlacementRecord record;
            results[static_cast<std::size_t>(k)] =
                layout->evaluate(batch[static_cast<std::size_t>(k)].order, &record);
            const std::string fault = layoutFault(record, {job.spacing, job.margin});
            if (!fault.empty()) faults.push_back(fault);
            if (results[static_cast<std::size_t>(k)].unplaced > 0) faults.push_back("unplaced");
        }
        return count;
    };
    return evaluator;
}

struct NoisyCase {
    std::string instance;
    std::int32_t rotations;
    std::int32_t iterations;  // of the order search
};

TEST(NoisyDrawingsTest, EveryOrderOfADefaultRunAndTheStripLayoutPassTheFinalCheck) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    // The part files of the golden runs with their options, full runs of 50 iterations; two more
    // instances with a few iterations.
    const std::vector<NoisyCase> cases = {
        {"jakobs1", 4, 50}, {"shapes0", 1, 50}, {"fu", 1, 50}, {"jakobs2", 4, 2}};
    for (const NoisyCase& c : cases) {
        for (const unsigned seed : {1u}) {
            SCOPED_TRACE(c.instance + " seed " + std::to_string(seed));
            const std::string path = testing::writeTempFile(
                "noisy-" + c.instance + "-" + std::to_string(seed) + ".txt",
                noisyCopy(shared + "/instances/" + c.instance + ".txt", 1e-7, seed));
            JobOptions options;
            options.rotations = c.rotations;
            const Job job = loadJob(path, PartSource::PartFile, options);

            std::vector<std::string> faults;
            Evaluator evaluator = checkingEvaluator(job, faults);
            SearchSettings settings;
            settings.iterations = c.iterations;
            const SearchOutcome outcome = runSearch(
                job, settings, evaluator, [](const std::string&) {}, true);
            EXPECT_GT(outcome.evaluatedOrders, c.iterations);
            EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];

            const StripJob strip = stripJobOf(job);
            ASSERT_EQ(strip.part.size(), job.parts.count());
            StripOptions budget;
            budget.seconds = 0;
            budget.moves = 1000;
            budget.start = orderLayout(job, strip);
            const StripLayout layout = stripSearch(strip.problem, budget, {});
            const PlacementRecord record = stripRecord(job, strip, layout);
            EXPECT_EQ(record.result.unplaced, 0);
            EXPECT_EQ(layoutFault(record), "");
            std::string why;
            EXPECT_TRUE(recordFeasible(record, &why)) << why;
        }
    }
}

}  // namespace
}  // namespace sheetnest
