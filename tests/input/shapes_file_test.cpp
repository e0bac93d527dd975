/*
 * Tests the reader of part files: three header lines with the sheet's numbers, then blocks from
 * Part to EndPart holding a name, a count, an outline and holes. Small helpers put the text
 * together line by line, and the test either reads it into a job through ReadJob and compares
 * parts and types, or catches the error of readShapesFile and compares its message. The messages
 * name lines of the file, so a change to the header or to a helper's layout shifts the numbers
 * expected in many cases.
 */
#include "input/shapes_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "job/job.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

const char* const kHeader = "SheetLength: 1000\nSheetWidth: 500\nSheetThick:   10\n";

// Joins lines, each with its line end.
std::string linesOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// One part block; `count` < 0 leaves out the "PartNumOfSameType" line.
std::string block(const std::string& name, int count,
                  const std::vector<std::string>& outer = {"0,0", "10,0", "10,4", "0,4"}) {
    std::vector<std::string> lines = {"Part", "Name", name};
    if (count >= 0) {
        lines.push_back("PartNumOfSameType");
        lines.push_back(std::to_string(count));
    }
    lines.push_back("OutLoop");
    lines.insert(lines.end(), outer.begin(), outer.end());
    lines.push_back("EndOutLoop");
    lines.push_back("EndPart");
    return linesOf(lines);
}

// ASCII text as UTF-16 (little-endian unless `bigEndian`), each character two bytes.
std::string utf16(const std::string& ascii, bool bigEndian = false) {
    // No byte order mark is added. The little-endian case below puts FF FE in front itself, while
    // the big-endian case goes without a mark and must still be recognised.
    std::string out;
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// Reads a part file into a fresh job, the way load does before it sorts and numbers.
struct ReadJob {
    LoadedParts job;
    // The text goes to a temporary file, through readShapesFile and then through partsOf. An error
    // in any of these leaves the constructor, so tests of refused files call readShapesFile
    // directly instead.
    explicit ReadJob(const std::string& fileName, const std::string& content)
        : job(partsOf(readShapesFile(testing::writeTempFile(fileName, content)))) {}
    // Names in the order of the job's parts, each followed by a blank, so that for names without
    // blanks the number of blanks is the number of parts.
    std::string names() const {
        std::string n;
        for (const Part& p : job.parts)
            n += p.name + " ";
        return n;
    }
    // Each type as name=number and a blank, in the order of partTypes. A block with a count of 0
    // shows up here but not in names().
    std::string types() const {
        std::string t;
        for (const PartType& p : job.partTypes)
            t += p.name + "=" + std::to_string(p.typeNumber) + " ";
        return t;
    }
};

struct VertexCase {
    std::string line;
    double x, y;
};

// In the order of their angles about (20, 5), so that the outline does not cross itself.
const std::vector<VertexCase> kVertexCases = {
    {"1e-400,3", 0, 3},  // below the smallest double: 0, as the conversion gives it
    {"-1.5e1;+2.5e-1", -15, 0.25},
    {"1.,.5", 1, 0.5},
    {"  5.5e1, -3", 55, -3},
    {"1e5,2", 100000, 2},
    {"10,20", 10, 20},
    {"10 20", 10, 20},
    {"10\t20", 10, 20},
    {"7,8 \t ", 7, 8},
};

// Only the vertex lines and the end keywords take the given line end; the header and the lines up
// to OutLoop keep LF. With CR LF the file therefore mixes both kinds. The block has no count line,
// which gives one part.
std::string vertexFile(const std::string& lineEnd) {
    std::string text = kHeader;
    text += "Part\nName\nV\nOutLoop\n";
    for (const VertexCase& c : kVertexCases)
        text += c.line + lineEnd;
    text += "EndOutLoop" + lineEnd + "EndPart" + lineEnd;
    return text;
}

TEST(ShapesFileTest, VertexLinesGiveXOneSeparatorAndY) {
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const ReadJob r("vertices.txt", vertexFile(lineEnd));
        ASSERT_EQ(r.job.parts.count(), 1);
        const Polygon& loop = r.job.parts[0].outLoop;
        ASSERT_EQ(loop.count(), static_cast<std::int32_t>(kVertexCases.size()));
        for (std::size_t i = 0; i < kVertexCases.size(); ++i) {
            SCOPED_TRACE("\"" + kVertexCases[i].line + "\"");
            // Compared exactly and by index: the reader must keep the vertices in file order and
            // must not round them.
            EXPECT_EQ(loop.points[i].x, kVertexCases[i].x);
            EXPECT_EQ(loop.points[i].y, kVertexCases[i].y);
            EXPECT_EQ(loop.points[i].tol, 1e-15);
        }
    }
}

// Lines in a loop that are not x, a separator and y: read as vertices, each changed the part
// without a word (the missing number taken as 0, a blank line as the vertex (0, 0)).
TEST(ShapesFileTest, LinesInALoopThatAreNoVertexAreRefusedNamingTheLine) {
    // A blank, a tab, a comma or a semicolon may separate the numbers, but only one separator
    // counts. In "10 , 20" the blank before the comma is already the separator, so the comma
    // stands where y should begin; a blank after the comma, as in "  5.5e1, -3" above, is taken.
    // The other lines lack a number, carry something extra or hold text that is no plain decimal
    // number, such as 0x10 or nan.
    const std::vector<std::string> lines = {"",        "   ",    "abc,def", "nan,5",  "inf,0",
                                            "5",       "5,",     "5 ",      ",7",     "3,4,5",
                                            "10 , 20", "0x10,5", "1e,2",    "1,2 mm", "Mirror"};
    for (const char* lineEnd : {"\n", "\r\n"}) {
        for (const std::string& bad : lines) {
            SCOPED_TRACE("\"" + bad + "\"");
            std::string text = std::string(kHeader) + block("A", 1, {"0,0", "4,0", bad, "4,4"});
            // Every line end of the file is replaced, the header's too. The message must quote the
            // bad line without the CR in both passes.
            std::string withEnds;
            for (char c : text) {
                if (c == '\n')
                    withEnds += lineEnd;
                else
                    withEnds += c;
            }
            const std::string path = testing::writeTempFile("bad-vertex.txt", withEnds);
            EXPECT_EQ(testing::errorOf([&] { readShapesFile(path); }),
                      "零件数据文件\"" + path + "\"第12行: 顶点行\"" + bad + "\"不是两个数x,y!");
        }
    }
}

TEST(ShapesFileTest, CrLfFileReadsLikeTheLfFile) {
    // The line "comment" stands between header and first block, where lines that do not start a
    // block are passed over.
    std::string lf = std::string(kHeader) + "comment\n" + block("A", 2) + block("B", 1);
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const ReadJob a("lf.txt", lf);
    const ReadJob b("crlf.txt", crlf);
    EXPECT_EQ(b.job.sheet.length, 1000);
    EXPECT_EQ(b.job.sheet.width, 500);
    EXPECT_EQ(b.names(), a.names());
    // Parts of later blocks stand in front, so B comes before the two copies of A, while the types
    // below keep the file's order and count from 0.
    EXPECT_EQ(b.names(), "B A A ");
    EXPECT_EQ(b.types(), "A=0 B=1 ");
    EXPECT_EQ(b.job.parts[0].netArea, 40);
}

TEST(ShapesFileTest, OverLongVertexLineGivesAFurtherVertex) {
    // 99 characters fill one read; what follows on the same line is the next vertex line, and
    // pieces of blanks only (before or after the numbers) are no vertex.
    const std::string first = "1,2" + std::string(96, ' ');
    // Guards the test's own arithmetic: with one blank more or less, "30,4" would not begin
    // exactly at the second piece.
    ASSERT_EQ(first.size(), 99u);
    // Four lines give five vertices. The second line splits into "1,2" with blanks and "30,4". The
    // third has 153 characters: 99 blanks, which are passed over, and then 51 blanks with "5,9".
    // The last has 203: "0,9" with blanks, then two pieces of blanks only.
    const ReadJob r(
        "long-vertex.txt",
        std::string(kHeader) + block("L", 1,
                                     {"0,0", first + "30,4", std::string(150, ' ') + "5,9",
                                      "0,9" + std::string(200, ' ')}));
    const Polygon& loop = r.job.parts[0].outLoop;
    ASSERT_EQ(loop.count(), 5);
    EXPECT_EQ(loop.points[1].x, 1);
    EXPECT_EQ(loop.points[1].y, 2);
    EXPECT_EQ(loop.points[2].x, 30);
    EXPECT_EQ(loop.points[2].y, 4);
    EXPECT_EQ(loop.points[3].x, 5);
    EXPECT_EQ(loop.points[4].y, 9);
    EXPECT_EQ(loop.xMax, 30);
    // A number cut by the end of a piece is refused as the long line it is.
    const std::string path = testing::writeTempFile(
        "long-number.txt",
        std::string(kHeader) + block("L", 1, {"0,0", "10." + std::string(120, '0') + ",0", "0,9"}));
    // The first piece is "10." and 96 zeros, 99 characters without a separator, so it cannot be a
    // vertex. The message quotes that piece and not the whole line, and says why the line was cut.
    EXPECT_EQ(testing::errorOf([&] { readShapesFile(path); }),
              "零件数据文件\"" + path +
                  "\"第11行: 顶点行长于99个字符, 按每段99个字符读取, 其中\"10." +
                  std::string(96, '0') + "\"不是两个数x,y!");
}

TEST(ShapesFileTest, NameLineGivesTheLineWithoutItsLastCharacter) {
    // 99 characters of the name line fill one read: the name is the first 98, and the rest of
    // the line is read as a line of the block of its own, here a keyword.
    const std::string longLine = std::string(99, 'N') + "PartNumOfSameType";
    // On a line that fits into one read the last character is the line end, and the name is what
    // stands before it. Here the read is full before the line end comes, so the 99th N is dropped
    // in its place.
    const ReadJob r("long-name.txt", std::string(kHeader) + "Part\nName\n" + longLine +
                                         "\n3\nOutLoop\n0,0\n1,0\n1,1\nEndOutLoop\nEndPart\n");
    // Three parts show that the rest of the long line was taken as the keyword PartNumOfSameType
    // and the 3 after it as the count.
    ASSERT_EQ(r.job.parts.count(), 3);
    EXPECT_EQ(r.job.parts[0].name, std::string(98, 'N'));
    EXPECT_EQ(r.job.partTypes[0].name, std::string(98, 'N'));

    // Names keep their blanks, and any line after "Name" is the name, a keyword too.
    const ReadJob s("odd-names.txt", std::string(kHeader) + block("  two words ", 1) +
                                         block("EndPart", 1) + block("", 1));
    // The blanks before and after "two words" are kept, EndPart as a name does not close its
    // block, and an empty name line gives an empty name, not NoName.
    EXPECT_EQ(s.types(), "  two words =0 EndPart=1 =2 ");
}

TEST(ShapesFileTest, OnlyAnExactPartLineStartsABlock) {
    // A blank or tab behind Part, one in front of it or a small p each keep the line from starting
    // a block. The lines after it, OutLoop and EndPart included, then lie outside any block and
    // are passed over, so neither X nor Y becomes a type.
    const std::string ignored =
        "Part \nName\nX\nOutLoop\n0,0\n1,0\n1,1\nEndOutLoop\nEndPart\n"
        "part\nName\nY\nOutLoop\n0,0\n1,0\n1,1\nEndOutLoop\nEndPart\n"
        " Part\nPart\t\nPartNumOfSameType\n";
    const ReadJob r("block-starts.txt", std::string(kHeader) + "; a comment\n\n" + ignored +
                                            block("A", 1) + "\n# between blocks\n\n" +
                                            block("B", 2) + "trailing words\n\n");
    EXPECT_EQ(r.names(), "B B A ");
    EXPECT_EQ(r.types(), "A=0 B=1 ");
}

TEST(ShapesFileTest, CopyCountsMakeThePartsAndEveryBlockATypeNumber) {
    struct Case {
        const char* what;
        std::string body;
        std::string names;
        std::string types;
    };
    // A block takes the next type number even when its count is 0, so Z uses up 1 and B gets 2. A
    // block without a count line takes the count of the block before it: C makes two parts after
    // B's 2, and A, being the first, makes one. The name is not carried over in this way: a block
    // without one is called NoName even after A.
    const std::vector<Case> cases = {
        {"counts 2, 1, 3", block("A", 2) + block("B", 1) + block("C", 3), "C C C B A A ",
         "A=0 B=1 C=2 "},
        {"a count of 0", block("A", 1) + block("Z", 0) + block("B", 1), "B A ", "A=0 Z=1 B=2 "},
        {"no count line: one copy first, then the count before",
         block("A", -1) + block("B", 2) + block("C", -1), "C C B B A ", "A=0 B=1 C=2 "},
        {"count with blanks, a plus sign and leading zeros",
         linesOf({"Part", "Name", "W", "PartNumOfSameType", " \t+002 ", "OutLoop", "0,0", "1,0",
                  "1,1", "EndOutLoop", "EndPart"}),
         "W W ", "W=0 "},
        {"no name line", linesOf({"Part", "OutLoop", "0,0", "1,0", "1,1", "EndOutLoop", "EndPart"}),
         "NoName ", "NoName=0 "},
        {"a later block without a name",
         block("A", 1) + linesOf({"Part", "OutLoop", "0,0", "1,0", "1,1", "EndOutLoop", "EndPart"}),
         "NoName A ", "A=0 NoName=1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadJob r("counts.txt", kHeader + c.body);
        EXPECT_EQ(r.names(), c.names);
        EXPECT_EQ(r.types(), c.types);
        // Counts the blanks that names() puts behind each part; it holds because no name in these
        // cases contains a blank.
        EXPECT_EQ(r.job.parts.count(), std::count(c.names.begin(), c.names.end(), ' '));
    }
}

TEST(ShapesFileTest, HolesAndLoopsOfABlock) {
    // The block mixes a hole before the outline, a line that is no keyword and two more holes
    // behind it. The first vertices have x = 1, 5 and 8, which tells the holes apart below.
    const std::string body =
        "Part\nName\nH\nPartNumOfSameType\n2\n"
        "InnerLoop\n1,1\n2,1\n2,2\nEndInnerLoop\n"
        "unknown line\n"
        "OutLoop\n0,0\n10,0\n10,10\n0,10\nEndOutLoop\n"
        "InnerLoop\n5,5\n7,5\n7,7\n5,7\nEndInnerLoop\n"
        "InnerLoop\n8,1\n9,1\n9,3\nEndInnerLoop\n"
        "EndPart\n";
    const ReadJob r("holes.txt", kHeader + body);
    ASSERT_EQ(r.job.parts.count(), 2);
    for (const Part& p : r.job.parts) {
        // A hole may come before the outline; the holes are in file order.
        EXPECT_EQ(p.outLoop.count(), 4);
        EXPECT_EQ(p.xMax, 10);
        ASSERT_EQ(p.innerLoops.count(), 3);
        EXPECT_EQ(p.innerLoops[0].points[0].x, 1);
        EXPECT_EQ(p.innerLoops[1].points[0].x, 5);
        EXPECT_EQ(p.innerLoops[2].points[0].x, 8);
        // The outline is 10 by 10. The first hole is a triangle of 1 * 1 / 2 = 0.5, the second a
        // square of 2 * 2 = 4 and the third a triangle of 1 * 2 / 2 = 1.
        EXPECT_EQ(p.netArea, 100 - 0.5 - 4 - 1);
    }
}

// A block of one copy: the outline, then each hole in an InnerLoop section of its own. Its first
// hole's InnerLoop keyword is at line 11 + the outline's vertices (after kHeader).
std::string blockWithHoles(const std::vector<std::string>& outer,
                           const std::vector<std::vector<std::string>>& holes) {
    std::string text = block("P", 1, outer);
    // Cuts off the closing EndPart line so that the holes land inside the block; it is put back at
    // the end. This relies on block() ending with exactly that line.
    text.resize(text.size() - std::string("EndPart\n").size());
    for (const auto& hole : holes) {
        text += "InnerLoop\n" + linesOf(hole) + "EndInnerLoop\n";
    }
    return text + "EndPart\n";
}

const std::vector<std::string> kSquare = {"0,0", "10,0", "10,10", "0,10"};

TEST(ShapesFileTest, LoopsThatBoundNoMaterialOfTheirOwnAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"bow tie", blockWithHoles({"0,0", "10,10", "10,0", "0,10"}, {}),
         "第4行开始的零件\"P\"的外轮廓自相交\\(在\\(5, 5\\)附近\\)!$"},
        {"hole as a bow tie", blockWithHoles(kSquare, {{"2,2", "6,6", "6,2", "2,6"}}),
         "第15行开始的内孔自相交\\(在\\(4, 4\\)附近\\)!$"},
        {"hole across the outline",
         blockWithHoles(kSquare, {{"1,1", "2,1", "2,2"}, {"8,2", "12,2", "12,4", "8,4"}}),
         "第20行开始的内孔与外轮廓相交\\(在\\(10, [24]\\)附近\\)!$"},
        {"hole outside", blockWithHoles(kSquare, {{"20,20", "22,20", "22,22"}}),
         "第15行开始的内孔不在外轮廓内\\(在\\(20, 20\\)附近\\)!$"},
        {"hole outside touching the outline",
         blockWithHoles(kSquare, {{"10,2", "14,2", "14,6", "10,6"}}),
         "第15行开始的内孔不在外轮廓内\\(在\\(14, 2\\)附近\\)!$"},
        {"hole around the outline", blockWithHoles(kSquare, {{"-1,-1", "11,-1", "11,11", "-1,11"}}),
         "第15行开始的内孔不在外轮廓内\\(在\\(-1, -1\\)附近\\)!$"},
        {"holes that overlap",
         blockWithHoles(kSquare, {{"1,1", "5,1", "5,5", "1,5"}, {"3,3", "7,3", "7,7", "3,7"}}),
         "第15行和第21行开始的内孔相互重叠\\(在\\([35], [35]\\)附近\\)!$"},
        {"hole in a hole",
         blockWithHoles(kSquare, {{"3,3", "5,3", "5,5", "3,5"}, {"1,1", "8,1", "8,8", "1,8"}}),
         "第15行和第21行开始的内孔相互重叠\\(在\\(3, 3\\)附近\\)!$"},
        // Holes on the whole outline leave no material.
        {"hole as the outline", blockWithHoles(kSquare, {{"0,0", "10,0", "10,10", "0,10"}}),
         "第4行开始的零件\"P\"的内孔面积之和不小于外轮廓面积, 零件没有材料!$"},
        {"holes that tile the outline",
         blockWithHoles(kSquare,
                        {{"0,0", "5,0", "5,10", "0,10"}, {"5,0", "10,0", "10,10", "5,10"}}),
         "第4行开始的零件\"P\"的内孔面积之和不小于外轮廓面积, 零件没有材料!$"},
        // Holes of one box, the one inside along the other's edges, in either order.
        {"half a hole in the hole",
         blockWithHoles(kSquare, {{"1,1", "5,1", "5,5", "1,5"}, {"1,1", "5,1", "5,5"}}),
         "第15行和第21行开始的内孔相互重叠"},
        {"the hole around half a hole",
         blockWithHoles(kSquare, {{"1,1", "5,1", "5,5"}, {"1,1", "5,1", "5,5", "1,5"}}),
         "第15行和第20行开始的内孔相互重叠"},
        {"a diamond in a hole",
         blockWithHoles(kSquare, {{"1,1", "5,1", "5,5", "1,5"}, {"3,1", "5,3", "3,5", "1,3"}}),
         "第15行和第21行开始的内孔相互重叠"},
    };
    for (const Case& c : cases) {
        const std::string path = testing::writeTempFile("loops.txt", kHeader + c.text);
        const std::string message = testing::errorOf([&] { readShapesFile(path); });
        // The file name is put in front of each pattern, so the message must name the file right
        // before the fault. Parentheses that belong to the message are escaped, and a $ makes sure
        // nothing follows.
        EXPECT_TRUE(
            std::regex_search(message, std::regex(std::string("loops\\.txt\"") + c.message)))
            << c.name << ": " << message;
    }
}

TEST(ShapesFileTest, LoopsThatOnlyTouchAreTaken) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> holes;
        double netArea;  // 100 less the holes' areas, summed by hand
    };
    // Shared edges and corners are no overlap. The areas taken off are 3 * 2 = 6, then 1.5 for the
    // corner triangle, 4 + 4 for each pair of squares, and 4 * 3 / 2 = 6 for the triangle on the
    // right edge. The concave hole is an 8 by 8 square less a 6 by 7 notch, 64 - 42 = 22. The
    // small square stands in that notch, inside the other's box but not inside the hole, so a test
    // of boxes alone would wrongly refuse it.
    const std::vector<Case> cases = {
        {"hole along the outline's edge", {{"0,2", "3,2", "3,4", "0,4"}}, 94},
        {"hole at the outline's corner", {{"0,0", "2,1", "1,2"}}, 98.5},
        {"holes at one corner", {{"1,1", "3,1", "3,3", "1,3"}, {"3,3", "5,3", "5,5", "3,5"}}, 92},
        {"holes along one edge", {{"1,1", "3,1", "3,3", "1,3"}, {"3,1", "5,1", "5,3", "3,3"}}, 92},
        {"hole of two vertices on the outline", {{"10,2", "10,6", "7,4"}}, 94},
        {"concave hole around another's box",
         {{"1,1", "9,1", "9,9", "8,9", "8,2", "2,2", "2,9", "1,9"}, {"4,4", "6,4", "6,6", "4,6"}},
         100 - 22 - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadJob r("touching.txt", kHeader + blockWithHoles(kSquare, c.holes));
        ASSERT_EQ(r.job.parts.count(), 1);
        // The areas are sums of products in floating point, so a few units in the last place are
        // allowed.
        EXPECT_DOUBLE_EQ(r.job.parts.begin()->netArea, c.netArea);
    }
}

TEST(ShapesFileTest, HeaderNumbersStartAfterFixedLabelWidths) {
    struct Case {
        std::string line1, line2, line3;
        double length, width;
    };
    // The length is read after 13 characters and the width after 12, whatever they are:
    // 1234567890123456 leaves 456, and twelve nines before 250 leave 250. In SheetLength:16000 the
    // label has only 12 characters, so the 1 falls to the label and 6000 is left. Blanks, a tab or
    // a plus sign may come before the number, and text behind it, such as mm or a comma, ends it.
    const std::vector<Case> cases = {
        {"SheetLength: 6000", "SheetWidth: 4000", "SheetThick:   10", 6000, 4000},
        // The label text is not looked at, only its width.
        {"1234567890123456", "999999999999250", "", 456, 250},
        // A 12 character label before 16000: reading starts at the 14th character.
        {"SheetLength:16000", "SheetWidth:14000", "x", 6000, 4000},
        {"SheetLength:  2.5e3 mm", "SheetWidth:\t+7.5,", "SheetThick:   1e3x", 2500, 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1 + " / " + c.line2);
        const std::string text = linesOf({c.line1, c.line2, c.line3});
        const ReadJob r("header.txt", text);
        EXPECT_EQ(r.job.sheet.length, c.length);
        EXPECT_EQ(r.job.sheet.width, c.width);
        EXPECT_EQ(r.job.sheet.length, c.length);
        EXPECT_EQ(r.job.sheet.area, c.length * c.width);
        // The thickness is 10 in every case, though the third line is empty, "x" or 1e3x in some
        // of them.
        EXPECT_EQ(r.job.sheet.thickness, 10);
        EXPECT_EQ(r.job.sheet.length, c.length);
        EXPECT_EQ(r.job.sheet.width, c.width);
    }
}

TEST(ShapesFileTest, FileMayEndRightAfterTheLastBlockOrWithBlankLines) {
    // The last tail is a line of blanks without a line end. It stands outside a block, so it is
    // passed over like the empty lines.
    for (const char* tail : {"", "\n\n\n", "   "}) {
        const ReadJob r("tail.txt", kHeader + block("A", 1) + tail);
        EXPECT_EQ(r.names(), "A ");
    }
    const ReadJob header("header-only.txt", kHeader);
    // A file without blocks is no error for the reader: it gives the sheet and an empty job.
    EXPECT_EQ(header.job.parts.count(), 0);
    EXPECT_TRUE(header.job.partTypes.empty());
    EXPECT_EQ(header.job.sheet.length, 1000);
}

TEST(ShapesFileTest, AUtf8ByteOrderMarkIsSkipped) {
    // The header's labels have fixed widths: with the mark read as text, the length was read
    // three bytes too late and the sheet refused as of size 0.
    const ReadJob marked("bom.txt", std::string("\xEF\xBB\xBF") + kHeader + block("A", 2));
    EXPECT_EQ(marked.job.sheet.length, 1000);
    EXPECT_EQ(marked.job.sheet.width, 500);
    EXPECT_EQ(marked.names(), "A A ");
}

TEST(ShapesFileTest, RefusedFilesNameTheFileAndTheFault) {
    struct Case {
        // Also the name of the temporary file, so that a pattern can ask for it in the message. In
        // eof-unterminated.txt the last line is EndPart without its line end, and the reader does
        // not take it as the end of the block.
        const char* file;
        std::string text;
        // Messages tell the kinds of bad count apart: text, fractions and negative numbers are
        // invalid however long they are, while a whole number too large is reported as over the
        // bound of 1000000, even with thirty digits.
        const char* message;  // a regular expression the whole message must match
    };
    // The bounds themselves are allowed. 999999 + 1 copies make a million, and only the third
    // block is refused. In total-copies.txt B takes over A's 600000, which makes 1200000. For
    // vertices, a copy of H has 3 + 3 + 4 = 10, so 999999 copies give 9999990, and with the 11 of
    // A the sum is 10000001, one over the bound. A million copies of 11 vertices give 11000000.
    // The copies count in full although each block is written only once.
    const std::vector<Case> cases = {
        // Files that end inside a section.
        {"eof-part.txt",
         kHeader + linesOf({"Part", "Name", "A", "OutLoop", "0,0", "1,0", "1,1", "EndOutLoop"}),
         "eof-part\\.txt\"意外结束: 第4行的Part段缺少EndPart!"},
        {"eof-unterminated.txt",
         kHeader + linesOf({"Part", "OutLoop", "0,0", "1,0", "1,1", "EndOutLoop"}) + "EndPart",
         "eof-unterminated\\.txt\".*EndPart!"},
        {"eof-name.txt", std::string(kHeader) + "Part\nName\n", "eof-name\\.txt\".*EndPart!"},
        {"eof-count.txt", std::string(kHeader) + "Part\nPartNumOfSameType\n",
         "eof-count\\.txt\".*EndPart!"},
        {"eof-out.txt", kHeader + linesOf({"Part", "Name", "A", "OutLoop", "0,0", "1,0"}),
         "eof-out\\.txt\"意外结束: 第7行的OutLoop段缺少EndOutLoop!"},
        {"eof-inner.txt",
         kHeader +
             linesOf({"Part", "OutLoop", "0,0", "1,0", "1,1", "EndOutLoop", "InnerLoop", "0,0"}),
         "eof-inner\\.txt\"意外结束: 第10行的InnerLoop段缺少EndInnerLoop!"},
        // Bad contents.
        {"empty-out.txt",
         kHeader + linesOf({"Part", "Name", "A", "OutLoop", "EndOutLoop", "EndPart"}),
         "empty-out\\.txt\"第8行: OutLoop段没有顶点!"},
        {"empty-inner.txt",
         kHeader + block("A", 1) +
             linesOf({"Part", "OutLoop", "0,0", "1,0", "1,1", "EndOutLoop", "InnerLoop",
                      "EndInnerLoop", "EndPart"}),
         "empty-inner\\.txt\"第23行: InnerLoop段没有顶点!"},
        {"no-out.txt", kHeader + block("A", 1) + linesOf({"Part", "Name", "B", "EndPart"}),
         "no-out\\.txt\"第16行开始的零件\"B\"没有OutLoop段!"},
        {"only-holes.txt",
         kHeader + linesOf({"Part", "InnerLoop", "0,0", "1,0", "1,1", "EndInnerLoop", "EndPart"}),
         "only-holes\\.txt\".*零件\"NoName\"没有OutLoop段!"},
        {"big-vertex.txt", kHeader + block("A", 1, {"0,0", "1e400,0", "1,1"}),
         "big-vertex\\.txt\"第11行: 数值超出范围!"},
        {"big-y.txt", kHeader + block("A", 1, {"0,0", "1,-1e999", "1,1"}),
         "big-y\\.txt\"第11行: 数值超出范围!"},
        // A keyword of the block inside a loop: the loop's end keyword is missing.
        {"nested-part.txt",
         kHeader + linesOf({"Part", "Name", "A", "OutLoop", "0,0", "9,0", "9,9"}) + block("B", 3),
         "nested-part\\.txt\"第11行: 第7行的OutLoop段缺少EndOutLoop, 其中出现了Part!"},
        {"out-end-in-hole.txt",
         kHeader + linesOf({"Part", "OutLoop", "0,0", "9,0", "9,9", "EndOutLoop", "InnerLoop",
                            "1,1", "2,1", "2,2", "EndOutLoop", "EndPart"}),
         "第10行的InnerLoop段缺少EndInnerLoop, 其中出现了EndOutLoop!"},
        {"hole-end-in-out.txt",
         kHeader + linesOf({"Part", "OutLoop", "0,0", "9,0", "9,9", "EndInnerLoop", "EndPart"}),
         "第9行: 第5行的OutLoop段缺少EndOutLoop, 其中出现了EndInnerLoop!"},
        {"name-in-loop.txt", kHeader + block("A", 1, {"0,0", "9,0", "9,9", "Name", "B"}),
         "第13行: 第9行的OutLoop段缺少EndOutLoop, 其中出现了Name!"},
        {"count-in-loop.txt",
         kHeader + block("A", 1, {"0,0", "9,0", "9,9", "PartNumOfSameType", "3"}),
         "其中出现了PartNumOfSameType!"},
        {"loop-in-loop.txt", kHeader + block("A", 1, {"0,0", "9,0", "9,9", "InnerLoop"}),
         "其中出现了InnerLoop!"},
        {"outloop-in-loop.txt", kHeader + block("A", 1, {"0,0", "9,0", "9,9", "OutLoop"}),
         "其中出现了OutLoop!"},
        {"endpart-in-loop.txt", kHeader + block("A", 1, {"0,0", "9,0", "9,9", "EndPart"}),
         "第13行: 第9行的OutLoop段缺少EndOutLoop, 其中出现了EndPart!"},
        // A block that lacks its EndPart before the next block.
        {"nested-block.txt",
         kHeader + linesOf({"Part", "Name", "A", "OutLoop", "0,0", "9,0", "9,9", "EndOutLoop"}) +
             block("B", 3),
         "nested-block\\.txt\"第12行: 第4行的Part段缺少EndPart, 其中出现了Part!"},
        {"two-outloops.txt",
         kHeader + block("A", 1).substr(0, block("A", 1).size() - 8) +
             linesOf({"OutLoop", "20,0", "30,0", "30,9", "EndOutLoop", "EndPart"}),
         "two-outloops\\.txt\"第15行: 第4行开始的零件已有OutLoop段\\(第9行\\)!"},
        {"one-vertex.txt", kHeader + block("A", 1, {"0,0"}),
         "one-vertex\\.txt\"第11行: OutLoop段的顶点少于3个!"},
        {"two-vertices.txt", kHeader + block("A", 1, {"0,0", "9,9"}),
         "two-vertices\\.txt\"第12行: OutLoop段的顶点少于3个!"},
        {"hole-two-vertices.txt",
         kHeader + linesOf({"Part", "OutLoop", "0,0", "9,0", "9,9", "EndOutLoop", "InnerLoop",
                            "1,1", "2,1", "EndInnerLoop", "EndPart"}),
         "第13行: InnerLoop段的顶点少于3个!"},
        {"no-area.txt", kHeader + block("Flat", 1, {"0,0", "10,0", "20,0", "5,0"}),
         "no-area\\.txt\"第4行开始的零件\"Flat\"的外轮廓顶点都在一条直线上, 没有面积!"},
        {"no-area-slanted.txt", kHeader + block("Slant", 1, {"1,1", "4,2.5", "-3,-1", "2,1.5"}),
         "零件\"Slant\"的外轮廓顶点都在一条直线上"},
        {"no-area-point.txt", kHeader + block("Dot", 1, {"2,2", "2,2", "2,2"}),
         "零件\"Dot\"的外轮廓顶点都在一条直线上"},
        // Counts that are no whole number of 0 or more.
        {"count-alpha.txt", kHeader + linesOf({"Part", "PartNumOfSameType", "abc"}),
         "count-alpha\\.txt\"第6行: 零件数目\"abc\"无效!"},
        {"count-negative.txt",
         kHeader + block("A", 1) + linesOf({"Part", "PartNumOfSameType", "-3"}),
         "第18行: 零件数目\"-3\"无效!"},
        {"count-empty.txt", kHeader + linesOf({"Part", "PartNumOfSameType", "", "OutLoop"}),
         "第6行: 零件数目\"\"无效!"},
        {"count-fraction.txt", kHeader + linesOf({"Part", "PartNumOfSameType", "2.5"}),
         "零件数目\"2.5\"无效!"},
        {"count-words.txt", kHeader + linesOf({"Part", "PartNumOfSameType", "2 copies"}),
         "零件数目\"2 copies\"无效!"},
        {"count-exponent.txt", kHeader + linesOf({"Part", "PartNumOfSameType", "1e3"}),
         "零件数目\"1e3\"无效!"},
        {"count-below-range.txt",
         kHeader + linesOf({"Part", "PartNumOfSameType", "-99999999999999999999"}),
         "零件数目\"-99999999999999999999\"无效!"},
        {"big-count.txt", kHeader + block("A", 1000001),
         "big-count\\.txt\"第8行: 零件数目超过1000000!"},
        {"huge-count.txt",
         kHeader + linesOf({"Part", "PartNumOfSameType", "123456789012345678901234567890"}),
         "huge-count\\.txt\"第6行: 零件数目超过1000000!"},
        // The copies of all blocks together are bounded as one block's are; a block without a
        // count takes the one before it, so a few bytes could ask for millions of parts.
        {"total-copies.txt", kHeader + block("A", 600000) + block("B", -1) + block("C", -1),
         "total-copies\\.txt\"第16行开始的零件\"B\"使零件总数超过1000000!"},
        {"total-copies-exact.txt", kHeader + block("A", 999999) + block("B", 1) + block("C", 1),
         "total-copies-exact\\.txt\"第28行开始的零件\"C\"使零件总数超过1000000!"},
        // So are the vertices of all copies: a million copies of 11 vertices are too many.
        {"total-vertices.txt",
         kHeader +
             block("A", 1000000,
                   {"0,0", "1,0", "2,0", "3,0", "4,0", "5,0", "6,0", "7,0", "8,0", "9,0", "9,9"}),
         "total-vertices\\.txt\"第4行开始的零件\"A\"使顶点总数超过10000000!"},
        {"total-vertices-holes.txt",
         kHeader +
             block("A", 1,
                   {"0,0", "1,0", "2,0", "3,0", "4,0", "5,0", "6,0", "7,0", "8,0", "9,0", "9,9"}) +
             linesOf({"Part",
                      "Name",
                      "H",
                      "PartNumOfSameType",
                      "999999",
                      "OutLoop",
                      "0,0",
                      "9,0",
                      "9,9",
                      "EndOutLoop",
                      "InnerLoop",
                      "1,1",
                      "2,1",
                      "2,2",
                      "EndInnerLoop",
                      "InnerLoop",
                      "4,3",
                      "6,3",
                      "6,4",
                      "5,4",
                      "EndInnerLoop",
                      "EndPart"}),
         "total-vertices-holes\\.txt\"第23行开始的零件\"H\"使顶点总数超过10000000!"},
        // Text of two bytes a character: every line would read as garbage, the header as size 0.
        {"utf16.txt", "\xFF\xFE" + utf16(kHeader + block("A", 1)),
         "^零件数据文件\".*/utf16\\.txt\"为UTF-16编码的文本, 请改存为GBK或UTF-8编码!$"},
        {"utf16-be.txt", utf16(kHeader + block("A", 1), true),
         "utf16-be\\.txt\"为UTF-16编码的文本"},
        {"utf32.txt", std::string("\xFF\xFE\0\0", 4) + "S", "utf32\\.txt\"为UTF-32编码的文本"},
        // The sheet.
        // Header lines shorter than their labels give 0.
        {"short-length.txt", "Length\nSheetWidth: 500\nSheetThick:   10\n",
         "short-length\\.txt\"的板材尺寸为零\\(第1行长度0, 第2行宽度500\\): 包围盒大小为零!"},
        {"short-width.txt", "SheetLength: 1000\n\nSheetThick:   10\n",
         "short-width\\.txt\"的板材尺寸为零\\(第1行长度1000, 第2行宽度0\\): 包围盒大小为零!"},
        {"zero-length.txt", "SheetLength: 0\nSheetWidth: 500\n\n", "包围盒大小为零!"},
        // A file without a single line names what it lacks.
        {"empty.txt", "", "empty\\.txt\"是空文件: 没有板材尺寸, 也没有零件!"},
        {"big-length.txt", "SheetLength: 1e309\nSheetWidth: 500\n\n",
         "big-length\\.txt\"第1行: 数值超出范围!"},
        // The third number has no effect, but it is read like the others.
        {"big-thick.txt", "SheetLength: 100\nSheetWidth: 50\nSheetThick:   1e400x\n",
         "big-thick\\.txt\"第3行: 数值超出范围!"},
    };
    for (const Case& c : cases) {
        const std::string path = testing::writeTempFile(c.file, c.text);
        // Only readShapesFile runs here, so each of these faults must be found while the file is
        // read, before partsOf makes any parts.
        const std::string message = testing::errorOf([&] { readShapesFile(path); });
        // regex_search is content with a match anywhere in the message, so a pattern may be just
        // its last words. Only the UTF-16 case with ^ and $ fixes the message from start to end.
        EXPECT_TRUE(std::regex_search(message, std::regex(c.message))) << c.file << ": " << message;
    }
    // The temporary file is written only to have a folder that exists; the path with .absent added
    // names a file that does not.
    EXPECT_EQ(testing::errorOf([] {
                  readShapesFile(testing::writeTempFile("shapes-present.txt", "") + ".absent");
              }),
              "零件数据文件读取失败!");
    // A folder at the path opens, but is no file to read.
    const std::string folder =
        std::filesystem::path(testing::writeTempFile("shapes-in-folder.txt", "")).parent_path();
    // Opening is not proof enough that there is a file: the failure of the first read has to be
    // noticed too, or the folder would pass for an empty file, which has a message of its own.
    EXPECT_EQ(testing::errorOf([&] { readShapesFile(folder); }), "零件数据文件读取失败!");
}

}  // namespace
}  // namespace sheetnest
