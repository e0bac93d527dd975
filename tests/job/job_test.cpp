/*
 * Checks how a job is made from parts: sorted largest first, numbered, grouped into types and
 * shifted to a waiting place beside the sheet. The sorting and list tests build their lists mostly
 * from strips 1 high, so the length of a strip is its net area. The loading tests write small text
 * files and pass them to loadJob, while the last test enters at makeJob with parts held in memory.
 * Order matters here as much as content, since copying a part turns its holes round and
 * copyReversed turns a whole list round.
 */
#include "job/job.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "placement/layout_evaluator.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

// A built part named `name` whose net area is `area` (a 1 high strip).
Part stripPart(const std::string& name, double area) {
    const std::vector<Point> v = {{0, 0}, {area, 0}, {area, 1}, {0, 1}};
    Polygon outer;
    outer.setPoints(4, v.data());
    Part p;
    p.build(name, outer, HoleList());
    return p;
}

// A part list that walks the given parts in the given order.
void fillInOrder(PartList& list, const std::vector<Part>& parts) {
    // pushFront puts each part ahead of the earlier ones, so the walk runs from the back to end up
    // in the given order.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        list.pushFront(*it);
}

std::string namesOf(const PartList& list) {
    std::string names;
    for (const Part& p : list)
        names += p.name;
    return names;
}

// The selection sort from the back done literally, on a linked list of (area, name) pairs.
std::string literalSort(const std::vector<std::pair<double, std::string>>& input) {
    std::list<std::pair<double, std::string>> list(input.begin(), input.end());
    // Both steps below need this guard: std::prev(list.end()) is not valid on an empty list, and
    // with one element the loop would step the anchor back past the start.
    if (list.size() > 1) {
        auto anchor = std::prev(list.end());
        // On each pass the elements behind the anchor are already in falling order, and none of
        // them is larger than any element up to the anchor. The loop can therefore stop once the
        // anchor is the first element.
        while (true) {
            auto candidate = anchor;
            for (auto it = list.begin(); it != anchor; ++it) {
                // The strict comparison settles ties: of several equal smallest elements the first
                // is taken, and an element equal to the anchor does not displace it.
                if (it->first < candidate->first) candidate = it;
            }
            if (candidate == anchor) {
                --anchor;
            } else {
                // The anchor stays where it is and is searched again, so the next smallest element
                // lands between it and this one. Equal elements moved past the same anchor thus
                // end up in reverse order. Splicing relinks the node, which keeps the anchor
                // iterator valid.
                list.splice(std::next(anchor), list, candidate);
            }
            if (anchor == list.begin()) break;
        }
    }
    std::string names;
    for (const auto& [area, name] : list)
        names += name + " ";
    return names;
}

TEST(JobTest, SortByAreaMatchesTheLiteralSelectionSortOnRandomJobs) {
    // A fixed seed gives the same jobs on every run with the same C library, so a failing round
    // can be repeated.
    std::srand(7);
    for (int round = 0; round < 300; ++round) {
        // The size runs from 0 to 39, so empty and single-part lists can come up too.
        const int n = std::rand() % 40;
        const int distinct = 1 + std::rand() % 5;  // few distinct areas: many ties
        std::vector<std::pair<double, std::string>> input;
        std::vector<Part> parts;
        for (int i = 0; i < n; ++i) {
            const double area = 1 + std::rand() % distinct;
            std::string name = "p";
            name += std::to_string(i);
            input.emplace_back(area, name);
            parts.push_back(stripPart(name, area));
        }
        Job job;
        fillInOrder(job.parts, parts);
        sortPartsByArea(job.parts);
        std::string names;
        for (const Part& p : job.parts)
            names += p.name + " ";
        EXPECT_EQ(names, literalSort(input)) << "round " << round;
    }
}

TEST(JobTest, SortByAreaPutsTheLargestFirstInItsOwnTieOrder) {
    struct Case {
        std::vector<double> areas;  // of the parts a, b, c, ... in list order
        std::string expected;
    };
    // Ties are neither simply kept nor simply reversed. In {1, 2, 1, 2} the anchor is d: a moves
    // behind it, giving bcda, then c moves directly behind d, giving bdca. The equal parts a and c
    // have changed places, while b and d, which were not moved, keep their order.
    const std::vector<Case> cases = {
        {{1, 2, 1, 2}, "bdca"},
        {{2, 1, 1, 3}, "dacb"},
        {{5, 5, 1, 5}, "abdc"},
        {{7}, "a"},
        {{}, ""},
        {{1, 2}, "ba"},
        {{2, 1}, "ab"},
        {{3, 3, 3}, "abc"},
        {{1, 2, 3, 4, 5}, "edcba"},
        {{5, 4, 3, 2, 1}, "abcde"},
    };
    for (const Case& c : cases) {
        Job job;
        std::vector<Part> parts;
        for (std::size_t i = 0; i < c.areas.size(); ++i)
            parts.push_back(stripPart(std::string(1, static_cast<char>('a' + i)), c.areas[i]));
        fillInOrder(job.parts, parts);
        sortPartsByArea(job.parts);
        EXPECT_EQ(namesOf(job.parts), c.expected) << "case " << c.expected;
    }
}

TEST(JobTest, SortByAreaKeepsHoleOrderOfEveryPart) {
    // Sorting moves the parts; it must not copy them, or their holes would turn round.
    Job job;
    const std::vector<Point> o = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Point> h1 = {{1, 1}, {2, 1}, {2, 2}};
    const std::vector<Point> h2 = {{5, 1}, {6, 1}, {6, 2}};
    Polygon outer, a, b;
    outer.setPoints(4, o.data());
    a.setPoints(3, h1.data());
    b.setPoints(3, h2.data());
    // The list now holds a before b, and their first points, at x = 1 and x = 5, tell them apart
    // in the checks below.
    HoleList holes;
    holes.pushFront(b);
    holes.pushFront(a);
    Part big;
    big.build("B", outer, holes);
    fillInOrder(job.parts, {stripPart("s", 1), stripPart("t", 2), big});
    // Entering the list is a copy, which turns the holes round once.
    ASSERT_EQ(job.parts[2].innerLoops[0].points[0].x, 5);
    sortPartsByArea(job.parts);
    // B has a net area of 100 - 0.5 - 0.5 = 99, so it goes from the last place to the first, and
    // the hole checks look at a part whose place has changed.
    ASSERT_EQ(namesOf(job.parts), "Bts");
    EXPECT_EQ(job.parts[0].innerLoops[0].points[0].x, 5);
    EXPECT_EQ(job.parts[0].innerLoops[1].points[0].x, 1);
}

TEST(JobTest, TotalPartAreaAddsEveryPart) {
    Job job;
    fillInOrder(job.parts, {stripPart("a", 1.5), stripPart("b", 2.25), stripPart("c", 4)});
    // These areas and their sum are exact in binary, so an exact comparison is right.
    EXPECT_EQ(job.totalPartArea(), 7.75);
}

TEST(PartListTest, CopyReversedReversesAndReversesBack) {
    PartList source;
    fillInOrder(source, {stripPart("a", 1), stripPart("b", 2), stripPart("c", 3)});
    PartList target;
    // The target starts with one part more than the source, so the check also shows that nothing
    // of its old content is left over.
    fillInOrder(target,
                {stripPart("x", 9), stripPart("y", 9), stripPart("z", 9), stripPart("w", 9)});
    target.copyReversed(source);
    EXPECT_EQ(namesOf(target), "cba");
    EXPECT_EQ(target[0].netArea, 3);
    PartList back;
    back.copyReversed(target);
    EXPECT_EQ(namesOf(back), "abc");
    // Source and target may be the same list, which is then reversed in place.
    source.copyReversed(source);
    EXPECT_EQ(namesOf(source), "cba");
}

// Sheet 100 x 50; the blocks A (two copies, 10 x 4), T (a triangle of area 6 without a count
// line, so two copies like A), H (one copy, 8 x 6 less two holes of 2 and 4) and Z (no copy).
const char* const kSmallFile =
    "SheetLength: 100\n"
    "SheetWidth: 50\n"
    "SheetThick:   10\n"
    "Part\n"
    "Name\n"
    "A\n"
    "PartNumOfSameType\n"
    "2\n"
    "OutLoop\n"
    "0,0\n"
    "10,0\n"
    "10,4\n"
    "0,4\n"
    "EndOutLoop\n"
    "EndPart\n"
    "Part\n"
    "Name\n"
    "T\n"
    "OutLoop\n"
    "0,0\n"
    "4,0\n"
    "0,3\n"
    "EndOutLoop\n"
    "EndPart\n"
    "\n"
    "Part\n"
    "Name\n"
    "H\n"
    "PartNumOfSameType\n"
    "1\n"
    "OutLoop\n"
    "5,5\n"
    "13,5\n"
    "13,11\n"
    "5,11\n"
    "EndOutLoop\n"
    "InnerLoop\n"
    "6,6\n"
    "8,6\n"
    "8,7\n"
    "6,7\n"
    "EndInnerLoop\n"
    "InnerLoop\n"
    "9,6\n"
    "11,6\n"
    "11,8\n"
    "9,8\n"
    "EndInnerLoop\n"
    "EndPart\n"
    "Part\n"
    "Name\n"
    "Z\n"
    "PartNumOfSameType\n"
    "0\n"
    "OutLoop\n"
    "0,0\n"
    "1,0\n"
    "1,1\n"
    "EndOutLoop\n"
    "EndPart\n";

TEST(JobLoadTest, LoadPreparesThePartsOfASmallFile) {
    const Job job = loadJob(testing::writeTempFile("job-small.txt", kSmallFile),
                            PartSource::PartFile, JobOptions{3, 0.5});

    EXPECT_EQ(job.sheetLength, 100);
    EXPECT_EQ(job.sheetWidth, 50);
    EXPECT_EQ(job.sheet.area, 5000);
    EXPECT_EQ(job.sheet.thickness, 10);
    EXPECT_EQ(job.sheetBox.xMax, 100);
    EXPECT_EQ(job.sheetBox.yMax, 50);
    EXPECT_EQ(job.rotationCount, 3);
    EXPECT_EQ(job.placementStep, 0.5);

    ASSERT_EQ(job.partCount, 5);
    ASSERT_EQ(job.parts.count(), 5);
    // Two A, two T, one H and no Z make five parts. The file order A, T, H becomes H, A, T by net
    // area, which for H is 48 - 2 - 4 = 42.
    EXPECT_EQ(namesOf(job.parts), "HAATT");
    const std::vector<double> areas = {42, 40, 40, 6, 6};
    for (int i = 0; i < 5; ++i) {
        const Part& p = job.parts[i];
        SCOPED_TRACE(i);
        // Numbers follow the sorted order, so a part's number is also its index in the list.
        EXPECT_EQ(p.partNo, i);
        EXPECT_EQ(p.netArea, areas[i]);
        // The waiting place has its left edge at the sheet length and its top edge at y = 0, so a
        // waiting part lies to the right of the sheet and below its base line.
        EXPECT_EQ(p.xMin, 100);
        EXPECT_EQ(p.yMax, 0);
        EXPECT_EQ(p.outLoop.xMin, 100);
        EXPECT_EQ(p.outLoop.yMax, 0);
    }
    // A was read at x = 0 to 10 and y = 0 to 4. A shift of (100, -4) puts its right edge at 110,
    // its bottom at -4 and its centroid (5, 2) at (105, -2).
    EXPECT_EQ(job.parts[1].xMax, 110);
    EXPECT_EQ(job.parts[1].yMin, -4);
    EXPECT_EQ(job.parts[1].centroid.x, 105);
    EXPECT_EQ(job.parts[1].centroid.y, -2);
    EXPECT_EQ(job.parts[1].nameLabel.x, 105);
    EXPECT_EQ(job.totalPartArea(), 134);

    // The holes of the parts to nest are in file order, and the saved copies turn them round.
    const Part& h = job.parts[0];
    ASSERT_EQ(h.innerLoops.count(), 2);
    // Holes move with their part: H was read from x = 5 with its top at y = 11, so its shift is
    // (95, -11) and the hole point (6, 6) becomes (101, -5).
    EXPECT_EQ(h.innerLoops[0].points[0].x, 101);
    EXPECT_EQ(h.innerLoops[0].points[0].y, -5);
    EXPECT_EQ(h.innerLoops[1].points[0].x, 104);

    // An evaluator starts from the job's parts, holes in the same order.
    LayoutEvaluator evaluator(job);
    EXPECT_EQ(namesOf(evaluator.parts()), "HAATT");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(evaluator.parts()[i].partNo, i);
        EXPECT_EQ(evaluator.parts()[i].xMin, 100);
    }
    EXPECT_EQ(evaluator.parts()[0].innerLoops[0].points[0].x, 101);
    EXPECT_EQ(evaluator.parts()[0].innerLoops[1].points[0].x, 104);

    // Types keep the file order, not the sorted one, and Z has a type although it adds no part.
    ASSERT_EQ(job.partTypes.size(), 4u);
    const char* const typeNames[] = {"A", "T", "H", "Z"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.partTypes[i].name, typeNames[i]);
        EXPECT_EQ(job.partTypes[i].typeNumber, i);
    }
    // There is one cursor per type, in the same order as partTypes, and each starts at the origin.
    ASSERT_EQ(evaluator.typeCursors().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(evaluator.typeCursors()[i].typeName, typeNames[i]);
        EXPECT_EQ(evaluator.typeCursors()[i].lastPosition.x, 0);
        EXPECT_EQ(evaluator.typeCursors()[i].lastPosition.y, 0);
    }
    // The shift to the waiting place of each part, by number: A was read at x = 0, y = 0 .. 4.
    ASSERT_EQ(job.waitingShift.size(), 5u);
    EXPECT_EQ(job.waitingShift[1].x, 100);
    EXPECT_EQ(job.waitingShift[1].y, -4);
}

TEST(JobLoadTest, HeaderOnlyFileLeavesNoPartsAndNoCursors) {
    // The labels differ from those in the small file above, yet both sizes are read. A file with
    // no part block gives an empty job, not an error.
    const Job job =
        loadJob(testing::writeTempFile("job-header.txt", "Length:      300\nWidth:      200\nT\n"),
                PartSource::PartFile, JobOptions{1, 0.5});
    EXPECT_EQ(job.partCount, 0);
    EXPECT_TRUE(job.partTypes.empty());
    EXPECT_EQ(job.sheetBox.xMax, 300);
    EXPECT_EQ(job.sheetBox.yMax, 200);
}

TEST(JobLoadTest, NegativeSheetSizeIsReportedOnceAndLoadingGoesOn) {
    const std::string path =
        testing::writeTempFile("job-negative.txt",
                               "SheetLength: -100\nSheetWidth: 50\nSheetThick:   10\n"
                               "Part\nName\nA\nOutLoop\n0,0\n10,0\n10,4\nEndOutLoop\nEndPart\n");
    ::testing::internal::CaptureStderr();
    const Job job = loadJob(path, PartSource::PartFile, JobOptions{1, 0.5});
    // Comparing the whole captured text shows that the warning came once and that nothing else was
    // printed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning! 板数据错误!\n");
    EXPECT_EQ(job.sheetBox.xMax, -100);
    EXPECT_EQ(job.sheet.area, -5000);
    // With no count line in this block or before it, the part is made once.
    EXPECT_EQ(job.partCount, 1);
    // The waiting place still follows the sheet length, even a negative one.
    EXPECT_EQ(job.parts[0].xMin, -100);
}

TEST(JobLoadTest, ZeroSheetSizeOrAMissingFileEndsTheRun) {
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {testing::writeTempFile("job-zero-l.txt",
                                "SheetLength: 0\nSheetWidth: 50\nSheetThick:   10\n"),
         "包围盒大小为零!"},
        {testing::writeTempFile("job-zero-w.txt",
                                "SheetLength: 100\nSheetWidth: 0\nSheetThick:   10\n"),
         "包围盒大小为零!"},
        {testing::writeTempFile("x", "") + "-absent/SHAPES0.txt", "零件数据文件读取失败!"},
    };
    for (const Case& c : cases) {
        const std::string error =
            testing::errorOf([&] { loadJob(c.path, PartSource::PartFile, JobOptions{}); });
        // The message names the file, unless the file cannot be read at all.
        EXPECT_TRUE(error.ends_with(c.message)) << error;
        if (error != "零件数据文件读取失败!") {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        }
    }
}

TEST(JobTest, AJobIsMadeFromPartsInMemory) {
    LoadedParts loaded;
    loaded.sheet.set(20, 10, 10);
    // The list reads small, large, small, with one name used twice.
    loaded.parts.pushFront(stripPart("small", 2));
    loaded.parts.pushFront(stripPart("large", 5));
    loaded.parts.pushFront(stripPart("small", 2));
    const Job job = makeJob(std::move(loaded), JobOptions{2, 0.25});
    EXPECT_EQ(namesOf(job.parts), "largesmallsmall");
    ASSERT_EQ(job.partTypes.size(), 2u);
    // The loaded data names no types, so they come from the parts after sorting: large gets 0, and
    // the two small parts share 1. Taken in list order, small would have been first.
    EXPECT_EQ(job.partTypes[0].name, "large");
    EXPECT_EQ(job.typeOf("small"), 1);
    EXPECT_EQ(job.typeOf("other"), -1);
    EXPECT_EQ(job.parts[0].xMin, 20);
    EXPECT_EQ(job.parts[0].yMax, 0);
    EXPECT_EQ(job.rotationCount, 2);
    EXPECT_EQ(job.placementStep, 0.25);
}

}  // namespace
}  // namespace sheetnest
