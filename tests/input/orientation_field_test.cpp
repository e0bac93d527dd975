/*
 * Tests how the turns a part may be placed at are read, first from a single field and then from
 * whole part files. The field test calls the parser directly. The file test writes part files,
 * loads them as jobs and compares the turns each part ends up with, which come from the part's own
 * lines together with the rotations option. One helper builds the blocks of good and bad files
 * alike, so its line layout decides the line number expected in the error.
 */
#include "input/orientation_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "job/job.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

TEST(OrientationFieldTest, AnglesJoinedBySlashesOrFree) {
    struct Case {
        std::string field;
        bool good;
        bool free;
        std::vector<double> angles;
    };
    // Angles come back in the order written, brought into the range from 0 to below 360, with
    // repeats dropped: in -90/450/360/0 the first three become 270, 90 and 0, and the last 0 is
    // already there.
    const std::vector<Case> cases = {
        {"0", true, false, {0}},
        {"0/180", true, false, {0, 180}},
        {"0/90/180/270", true, false, {0, 90, 180, 270}},
        {"45/135", true, false, {45, 135}},
        {"-90/450/360/0", true, false, {270, 90, 0}},
        {"12.5", true, false, {12.5}},
        {"free", true, true, {}},
        {"", false, false, {}},
        {"0//90", false, false, {}},
        {"0/", false, false, {}},
        {"sideways", false, false, {}},
        {"90deg", false, false, {}},
        {"1e999", false, false, {}},
    };
    for (const Case& c : cases) {
        PartOrientations own;
        EXPECT_EQ(parseOrientationField(c.field, own), c.good) << c.field;
        if (!c.good) continue;
        EXPECT_EQ(own.free, c.free) << c.field;
        EXPECT_EQ(own.anglesDeg, c.angles) << c.field;
    }
}

std::string block(const std::string& name, const std::string& extra) {
    return "Part\nName\n" + name + "\nPartNumOfSameType\n2\n" + extra +
           "OutLoop\n0,0\n4,0\n4,1\n0,1\nEndOutLoop\nEndPart\n";
}

TEST(OrientationFieldTest, PartFileLinesGiveEachPartItsTurns) {
    const std::string header = "SheetLength: 20\nSheetWidth: 10\nSheetThickness 10\n";
    const std::string text = header + block("Grain", "Orientations 0/180\n") +
                             block("Flip", "Mirror\n") +
                             block("Any", "Orientations free\nMirror\n") + block("Plain", "");
    JobOptions options;
    options.rotations = 4;
    const Job job =
        loadJob(testing::writeTempFile("orientations.txt", text), PartSource::PartFile, options);
    // One list of turns per part, copies included: four blocks of two.
    ASSERT_EQ(job.turns.size(), 8u);
    const double pi = std::acos(-1.0);
    for (const Part& part : job.parts) {
        // Turns are looked up by partNo, not by the position in job.parts.
        const std::vector<Turn>& turns = job.turns[static_cast<std::size_t>(part.partNo)];
        std::vector<double> angles;
        int mirrored = 0;
        for (const Turn& t : turns) {
            angles.push_back(t.angle);
            mirrored += t.mirrored ? 1 : 0;
        }
        if (part.name == "Grain") {
            // The field is in degrees and the turns are in radians: 180 becomes exactly pi.
            EXPECT_EQ(angles, (std::vector<double>{0, pi}));
            EXPECT_EQ(mirrored, 0);
        } else if (part.name == "Flip" || part.name == "Any") {
            // The --rotations turns, then the same mirrored.
            ASSERT_EQ(turns.size(), 8u) << part.name;
            EXPECT_EQ(mirrored, 4) << part.name;
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(turns[k].angle, k * (2 * pi / 4));
                EXPECT_FALSE(turns[k].mirrored);
                EXPECT_EQ(turns[k + 4].angle, turns[k].angle);
                EXPECT_TRUE(turns[k + 4].mirrored);
            }
        } else {
            // A part without lines of its own has no orientations object, yet gets a list of turns
            // here because other parts of the job have such lines.
            EXPECT_EQ(part.orientations, nullptr);
            EXPECT_EQ(turns.size(), 4u);
            EXPECT_EQ(mirrored, 0);
        }
    }
    // Without any such line the job keeps no turns of its own: the placement takes --rotations.
    const Job plain = loadJob(testing::writeTempFile("plain.txt", header + block("Plain", "")),
                              PartSource::PartFile, options);
    EXPECT_TRUE(plain.turns.empty());
    // A bad field is refused naming the file and the line.
    const std::string bad = testing::errorOf([&] {
        loadJob(testing::writeTempFile("bad.txt", header + block("Bad", "Orientations up\n")),
                PartSource::PartFile, options);
    });
    EXPECT_NE(bad.find("bad.txt"), std::string::npos) << bad;
    EXPECT_NE(bad.find("第9行"), std::string::npos) << bad;
    // The lines count only after PartNumOfSameType and its number, as the blocks say them.
    const std::string early = header +
                              "Part\nName\nEarly\nMirror\nPartNumOfSameType\n1\nOutLoop\n0,0\n4,0\n"
                              "4,1\nEndOutLoop\nEndPart\n";
    EXPECT_TRUE(loadJob(testing::writeTempFile("early.txt", early), PartSource::PartFile, options)
                    .turns.empty());
}

}  // namespace
}  // namespace sheetnest
