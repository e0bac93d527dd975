/*
 * Tests the reading of list files, which hold three sheet lines and then one drawing path per
 * line. Reading goes in two steps: readPartListFile collects the sheet and the paths, and partsOf
 * then opens the drawings, so a missing drawing shows up only in the second step. Lists and small
 * drawings are written into a scratch folder, which becomes the current directory where a test
 * uses relative names. The last two tests read lists from a shared folder and are skipped when
 * there is none.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geometry/part.hpp"
#include "input/shapes_file.hpp"
#include "job/job.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "SheetLength: 120\nSheetWidth: 50\nSheetThickness 10\n";

// A closed square of LINE entities with a name text.
std::string squareDrawing(const std::string& name, double side) {
    auto line = [](double x1, double y1, double x2, double y2) {
        return "  0\nLINE\n  8\n0\n 10\n" + std::to_string(x1) + "\n 20\n" + std::to_string(y1) +
               "\n 11\n" + std::to_string(x2) + "\n 21\n" + std::to_string(y2) + "\n";
    };
    // The lines run round from (0, 0), and each starts with the same to_string text the one before
    // ended with, so the loop closes exactly.
    return "  0\nSECTION\n  2\nENTITIES\n" + line(0, 0, side, 0) + line(side, 0, side, side) +
           line(side, side, 0, side) + line(0, side, 0, 0) + "  0\nTEXT\n 10\n1\n 20\n1\n 40\n1\n" +
           "  1\nname:" + name + "\n  0\nENDSEC\n  0\nEOF\n";
}

// Runs a test body with another current directory and goes back afterwards.
class CurrentDirectory {
  public:
    // The old directory is saved in the initialiser, before the body changes it.
    explicit CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~CurrentDirectory() { fs::current_path(saved_); }
    // A copy would go back to the saved directory a second time, when it is destroyed.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    fs::path saved_;
};

// A scratch folder holding the drawings a.dxf, b.dxf and c.dxf (squares of side 1, 2 and 3 named
// A, B and C), in which a list file is written.
fs::path drawingFolder() {
    // The empty probe file only serves to learn which folder writeTempFile uses. The call may be
    // repeated: existing folders are kept and the drawings are written anew.
    const fs::path dir = fs::path(testing::writeTempFile("probe.txt", "")).parent_path() / "lists";
    fs::create_directories(dir);
    struct Drawing {
        const char* file;
        const char* name;
        double side;
    };
    for (const Drawing& d :
         {Drawing{"a.dxf", "A", 1}, Drawing{"b.dxf", "B", 2}, Drawing{"c.dxf", "C", 3}}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test reads it.
        std::ofstream(dir / d.file, std::ios::binary | std::ios::trunc)
            << squareDrawing(d.name, d.side);
    }
    return dir;
}

void writeFile(const fs::path& path, const std::string& content) {
    // Truncating matters where case after case writes the same list name: nothing of a longer
    // former list stays behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> namesOf(const PartList& parts) {
    std::vector<std::string> names;
    for (const Part& part : parts)
        names.push_back(part.name);
    return names;
}

// Console lines go to standard output, while death tests match what the child writes to standard
// error: the child sends the one to the other before it runs the statement.
void withConsoleOnStderr(const std::function<void()>& statement) {
    // Text still buffered belongs to the old standard output; flushing it first keeps it out of
    // the text that the death test matches.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    statement();
}

TEST(PartListFileTest, ListEndsAtFileEndLineOrAtTheEndOfTheFile) {
    struct Case {
        const char* name;
        std::string body;                // the lines after the header
        std::vector<std::string> names;  // the job's parts, first to last
    };
    // The names run from the last listed drawing to the first: a, b, c gives C, B, A. The end mark
    // is matched by its first eight characters, so #FileEndXYZ ends the list as well and the a.dxf
    // after it is not read.
    const Case cases[] = {
        {"header only", "", {}},
        {"#FileEnd as the fourth line", "#FileEnd\na.dxf\n", {}},
        {"a line that begins with #FileEnd", "#FileEndXYZ\na.dxf\n", {}},
        {"nothing after #FileEnd is read", "a.dxf\nb.dxf\n#FileEnd\nmissing.dxf\n", {"B", "A"}},
        {"#FileEnd without its line end", "c.dxf\n#FileEnd", {"C"}},
        {"no #FileEnd", "a.dxf\nb.dxf\nc.dxf\n", {"C", "B", "A"}},
        {"last path without its line end", "a.dxf\nb.dxf", {"B", "A"}},
        {"CR LF line ends", "a.dxf\r\nc.dxf\r\n#FileEnd\r\n", {"C", "A"}},
        {"a drawing listed twice", "a.dxf\na.dxf\n", {"A", "A"}},
    };
    const fs::path dir = drawingFolder();
    const CurrentDirectory inFolder(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "parts.lst", kHeader + c.body);
        const LoadedParts job = partsOf(readPartListFile("parts.lst"));
        EXPECT_EQ(namesOf(job.parts), c.names);
        EXPECT_EQ(job.sheet.length, 120);
        EXPECT_EQ(job.sheet.width, 50);
        EXPECT_EQ(job.sheet.area, 6000);
        // A list gives no part types; only its parts and the sheet are filled in.
        EXPECT_TRUE(job.partTypes.empty());
    }
}

TEST(PartListFileTest, AByteOrderMarkIsSkippedInUtf8AndNamedInUtf16) {
    const fs::path dir = drawingFolder();
    const CurrentDirectory inFolder(dir);
    writeFile(dir / "marked.lst", "\xEF\xBB\xBF" + kHeader + "a.dxf\n");
    const LoadedParts job = partsOf(readPartListFile("marked.lst"));
    EXPECT_EQ(namesOf(job.parts), std::vector<std::string>{"A"});
    EXPECT_EQ(job.sheet.length, 120);
    // FF FE is the UTF-16 little-endian mark; each ASCII character then follows as its own byte
    // and a zero byte.
    std::string wide = "\xFF\xFE";
    for (char c : kHeader + "a.dxf\n") {
        wide += c;
        wide += '\0';
    }
    writeFile(dir / "wide.lst", wide);
    EXPECT_EQ(testing::errorOf([] { readPartListFile("wide.lst"); }),
              "零件列表文件\"wide.lst\"为UTF-16编码的文本, 请改存为GBK或UTF-8编码!");
}

TEST(PartListFileTest, PathsOfUpTo198CharactersAreOneLine) {
    const fs::path dir = drawingFolder();
    std::string nested;
    // Each pass adds a folder named after the length so far, which grows 21, 43, 65, 87, 109, 132,
    // 155. With b.dxf the path has 160 characters, between the bounds asserted below.
    while (nested.size() < 150)
        nested += "folder_of_drawings_" + std::to_string(nested.size()) + "/";
    fs::create_directories(dir / nested);
    fs::copy_file(dir / "b.dxf", dir / nested / "b.dxf", fs::copy_options::overwrite_existing);
    const std::string relative = nested + "b.dxf";
    ASSERT_GT(relative.size(), 99u);
    ASSERT_LT(relative.size(), 199u);
    writeFile(dir / "long.lst", kHeader + relative + "\n" + (dir / "c.dxf").string() + "\n");

    const CurrentDirectory inFolder(dir);
    const LoadedParts job = partsOf(readPartListFile("long.lst"));
    EXPECT_EQ(namesOf(job.parts), (std::vector<std::string>{"C", "B"}));
    // b.dxf is listed first and so stands at index 1, with area 2 * 2 = 4; c.dxf is at index 0
    // with 3 * 3 = 9.
    EXPECT_EQ(job.parts[1].netArea, 4);
    EXPECT_EQ(job.parts[0].netArea, 9);
}

TEST(PartListFileTest, EachPartIsACopyOfTheDrawingsPart) {
    // Copying a part lists its holes the other way round.
    const fs::path dir = drawingFolder();
    // A 100 by 50 rectangle with circles of radius 5 and 10. Their different areas are what tells
    // the two hole orders apart.
    const std::string holes =
        "  0\nSECTION\n  2\nENTITIES\n"
        "  0\nLINE\n 10\n0\n 20\n0\n 11\n100\n 21\n0\n  0\nLINE\n 10\n100\n 20\n0\n 11\n100\n "
        "21\n50\n"
        "  0\nLINE\n 10\n100\n 20\n50\n 11\n0\n 21\n50\n  0\nLINE\n 10\n0\n 20\n50\n 11\n0\n "
        "21\n0\n"
        "  0\nCIRCLE\n 10\n20\n 20\n20\n 40\n5\n  0\nCIRCLE\n 10\n60\n 20\n20\n 40\n10\n"
        "  0\nENDSEC\n  0\nEOF\n";
    writeFile(dir / "holes.dxf", holes);
    writeFile(dir / "holes.lst", kHeader + (dir / "holes.dxf").string() + "\n");
    // The reference: the part as read from the drawing, without the copy made for a list.
    Part direct;
    direct.readDxf((dir / "holes.dxf").string());
    const LoadedParts job = partsOf(readPartListFile((dir / "holes.lst").string()));
    ASSERT_EQ(job.parts.count(), 1);
    const Part& listed = job.parts[0];
    ASSERT_EQ(listed.innerLoops.count(), 2);
    EXPECT_EQ(listed.innerLoops[0].area, direct.innerLoops[1].area);
    EXPECT_EQ(listed.innerLoops[1].area, direct.innerLoops[0].area);
    EXPECT_EQ(listed.netArea, direct.netArea);
    // The drawing holds no text entity, so no name replaces NoName.
    EXPECT_EQ(listed.name, "NoName");
}

TEST(PartListFileDeathTest, UnreadableListOrDrawing) {
    const fs::path dir = drawingFolder();
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test
    // program.
    EXPECT_EXIT(
        testing::runOrExit([&] { partsOf(readPartListFile((dir / "no_such.lst").string())); }),
        ::testing::ExitedWithCode(1), "Warning! 零件列表文件读取失败!\n");

    // A drawing that cannot be read is named with the list line and the system's reason.
    fs::create_directories(dir / "folder.dxf");
    struct Case {
        const char* name;
        std::string body;
        std::string shownPath;
        int line;
        const char* reason;
    };
    const char* const kMissing = "No such file or directory";
    const Case cases[] = {
        {"a missing drawing", "a.dxf\nmissing.dxf\n", "missing.dxf", 5, kMissing},
        {"an empty line names no file", "a.dxf\n\nb.dxf\n", "", 5, kMissing},
        {"seven characters of #FileEnd are a path", "#FileEn\n", "#FileEn", 4, kMissing},
        {"#FileEnd after a blank is a path", " #FileEnd\n", " #FileEnd", 4, kMissing},
        {"a path is read as it stands", "a.dxf \n", "a.dxf ", 4, kMissing},
        {"a folder is no drawing", "a.dxf\t2\nfolder.dxf\t1\n", "folder.dxf", 5, "Is a directory"},
    };
    const CurrentDirectory inFolder(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "bad.lst", kHeader + c.body);
        // The same fault is checked twice: here as console line and exit code of a child process,
        // below as the text of the error in this process.
        EXPECT_EXIT(withConsoleOnStderr(
                        [] { testing::runOrExit([] { partsOf(readPartListFile("bad.lst")); }); }),
                    ::testing::ExitedWithCode(1),
                    "零件列表文件\"bad.lst\"第" + std::to_string(c.line) + "行: 零件\"" +
                        c.shownPath + "\"读取失败! " + c.reason + "\n");
        // Ends with this pass of the loop, so the next case again starts in the language that the
        // first check expects.
        const testing::InLanguage english(Language::En);
        EXPECT_EQ(testing::errorOf([] { partsOf(readPartListFile("bad.lst")); }),
                  "part list \"bad.lst\", line " + std::to_string(c.line) +
                      ": cannot read the drawing \"" + c.shownPath + "\": " + c.reason);
    }
}

TEST(PartListFileDeathTest, ZeroSheetSizeEndsTheRun) {
    const fs::path dir = drawingFolder();
    writeFile(dir / "zero.lst", "SheetLength: 0\nSheetWidth: 50\nSheetThickness 10\na.dxf\n");
    EXPECT_EXIT(testing::runOrExit([&] { partsOf(readPartListFile((dir / "zero.lst").string())); }),
                ::testing::ExitedWithCode(1), "Warning! ");
}

TEST(PartListFileTest, TooManyPartsAreRefusedBeforeAnyDrawingIsRead) {
    // The part file's bound on the parts of a job holds for a list too: a list of 1,000,001
    // drawing lines is refused as it is read, not after a million drawings have been read.
    const fs::path dir = drawingFolder();
    std::string many;
    for (int i = 0; i < 1000001; ++i)
        many += "absent.dxf\n";
    writeFile(dir / "many.lst", kHeader + many + "#FileEnd\n");
    const CurrentDirectory inFolder(dir);
    EXPECT_EQ(testing::errorOf([] { readPartListFile("many.lst"); }),
              "零件列表文件\"many.lst\"第1000004行: 零件总数超过1000000!");
    // A million are read.
    many.resize(many.size() - std::string("absent.dxf\n").size());
    writeFile(dir / "million.lst", kHeader + many);
    // partsOf must stay out here, since it would try to open absent.dxf.
    EXPECT_EQ(readPartListFile("million.lst").drawings.size(), 1000000u);
}

// --- the shared drawing sets

// True when `loop` visits the vertices of `expected` in the same cycle, starting anywhere and
// running either way.
bool sameCycle(const Polygon& loop, const Polygon& expected) {
    const std::size_t n = expected.points.size();
    if (loop.points.size() != n) return false;
    auto same = [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; };
    // Each shift tries another starting vertex, compared exactly. For n = 4 and shift = 1 the loop
    // is visited as 1, 2, 3, 0 forward and 1, 0, 3, 2 backward. With n = 0 no shift is tried and
    // the result is false.
    for (std::size_t shift = 0; shift < n; ++shift) {
        bool forward = true;
        bool backward = true;
        for (std::size_t i = 0; i < n; ++i) {
            forward = forward && same(loop.points[(shift + i) % n], expected.points[i]);
            // Adding n before taking i away keeps the unsigned index from wrapping below zero.
            backward = backward && same(loop.points[(shift + n - i) % n], expected.points[i]);
        }
        if (forward || backward) return true;
    }
    return false;
}

TEST(PartListSharedTest, Shapes0DrawingsGiveThePolygonsOfThePartFile) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    const LoadedParts shapes = partsOf(readShapesFile(shared + "/instances/shapes0.txt"));
    std::map<std::string, const Part*> byName;
    // Of parts with one name the last stays in the map. The pointers lead into shapes.parts, which
    // must not change while byName is in use.
    for (const Part& part : shapes.parts)
        byName[part.name] = &part;

    // Declared outside the block so that the parts outlive the change of directory, which ends
    // with it.
    LoadedParts listed;
    {
        const CurrentDirectory inFolder(shared + "/instances/dxf");
        listed = partsOf(readPartListFile("shapes0.lst"));
    }
    EXPECT_EQ(listed.parts.count(), shapes.parts.count());
    EXPECT_EQ(listed.sheet.length, shapes.sheet.length);
    EXPECT_EQ(listed.sheet.width, shapes.sheet.width);
    for (const Part& part : listed.parts) {
        SCOPED_TRACE(part.name);
        // This has to stop the test on an unknown name: operator[] below would insert a null
        // pointer, which is then dereferenced.
        ASSERT_EQ(byName.count(part.name), 1u);
        const Part& expected = *byName[part.name];
        EXPECT_TRUE(sameCycle(part.outLoop, expected.outLoop));
        EXPECT_TRUE(part.innerLoops.empty());
        // The tolerance is relative because the loops may start at different vertices or run
        // opposite ways, and a floating-point sum depends on its order.
        EXPECT_NEAR(part.netArea, expected.netArea, 1e-9 * expected.netArea);
        EXPECT_EQ(part.thickness, 10.0);
    }
}

TEST(PartListSharedTest, HandmadeListReadsPlatesAndShapes) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    LoadedParts job;
    {
        const CurrentDirectory inFolder(shared + "/instances/dxf");
        job = partsOf(readPartListFile("handmade.lst"));
    }
    EXPECT_EQ(job.sheet.length, 120);
    EXPECT_EQ(job.sheet.width, 50);
    ASSERT_EQ(job.parts.count(), 10);
    const std::vector<std::string> names = namesOf(job.parts);
    EXPECT_EQ(std::count(names.begin(), names.end(), "RoundedPlate"), 4);
    EXPECT_EQ(names.back(), "RoundedPlate");  // listed first, pushed in first
    EXPECT_EQ(names.front(), "shapes0_3");
    // Index 9 is the last of ten parts and thus the first plate listed.
    EXPECT_NEAR(job.parts[9].netArea, 702.300423, 1e-6);
}

}  // namespace
}  // namespace sheetnest
