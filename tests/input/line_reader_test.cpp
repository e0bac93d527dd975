#include "input/line_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace sheetnest {
namespace {

// Every read of a file as (text, line number).
std::vector<std::pair<std::string, std::int64_t>> readAll(const std::string& content,
                                                          std::size_t limit = 99) {
    LineReader in(testing::writeTempFile("lines.txt", content), limit);
    EXPECT_TRUE(in.isOpen());
    std::vector<std::pair<std::string, std::int64_t>> reads;
    std::string line;
    while (in.read(line))
        reads.emplace_back(line, in.lineNumber());
    EXPECT_EQ(line, "");
    return reads;
}

using Reads = std::vector<std::pair<std::string, std::int64_t>>;

TEST(LineReaderTest, ReadsLinesWithTheirLineEnds) {
    EXPECT_EQ(readAll("a\nbc\n\nd"), (Reads{{"a\n", 1}, {"bc\n", 2}, {"\n", 3}, {"d", 4}}));
    EXPECT_EQ(readAll(""), Reads{});
    EXPECT_EQ(readAll("\n\n"), (Reads{{"\n", 1}, {"\n", 2}}));
}

TEST(LineReaderTest, CrLfIsOneLineEndAndALoneCrIsText) {
    EXPECT_EQ(readAll("Part\r\nEndPart\r\n"), (Reads{{"Part\n", 1}, {"EndPart\n", 2}}));
    EXPECT_EQ(readAll("a\rb\n"), (Reads{{"a\rb\n", 1}}));
    EXPECT_EQ(readAll("a\r\r\nb\r"), (Reads{{"a\r\n", 1}, {"b\r", 2}}));
}

TEST(LineReaderTest, LongLinesComeInPiecesOfTheLimit) {
    const std::string x99(99, 'x');
    const std::string y98(98, 'y');
    // 99 characters fill a read; the line end then comes alone.
    EXPECT_EQ(readAll(x99 + "\nz\n"), (Reads{{x99, 1}, {"\n", 1}, {"z\n", 2}}));
    // 98 characters and the line end fit in one read, with CR LF as well.
    EXPECT_EQ(readAll(y98 + "\n"), (Reads{{y98 + "\n", 1}}));
    EXPECT_EQ(readAll(y98 + "\r\nz"), (Reads{{y98 + "\n", 1}, {"z", 2}}));
    // 99 characters and a CR LF: the CR LF is the next read.
    EXPECT_EQ(readAll(x99 + "\r\nz"), (Reads{{x99, 1}, {"\n", 1}, {"z", 2}}));
    // A line of 250 characters is three pieces of one line.
    const std::string long250 = std::string(99, 'a') + std::string(99, 'b') + std::string(52, 'c');
    EXPECT_EQ(readAll(long250 + "\nend\n"), (Reads{{std::string(99, 'a'), 1},
                                                   {std::string(99, 'b'), 1},
                                                   {std::string(52, 'c') + "\n", 1},
                                                   {"end\n", 2}}));
    EXPECT_EQ(readAll("abcdefg\n", 3), (Reads{{"abc", 1}, {"def", 1}, {"g\n", 1}}));
}

TEST(LineReaderTest, TextEndsAtANulByte) {
    EXPECT_EQ(readAll(std::string("Part\0junk\nNext\n", 15)), (Reads{{"Part", 1}, {"Next\n", 2}}));
}

TEST(LineReaderTest, AUtf8ByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(readAll(bom + "Part\nEnd"), (Reads{{"Part\n", 1}, {"End", 2}}));
    EXPECT_EQ(readAll(bom), Reads{});
    EXPECT_EQ(readAll(bom + "\r\n"), (Reads{{"\n", 1}}));
    // Only at the very start; the CR LF and the lone CR are seen across the bytes looked at.
    EXPECT_EQ(readAll("a\r\nb" + bom), (Reads{{"a\n", 1}, {"b" + bom, 2}}));
    EXPECT_EQ(readAll("a\rb\r"), (Reads{{"a\rb\r", 1}}));
    EXPECT_EQ(readAll("\r\r\n"), (Reads{{"\r\n", 1}}));
    // Nor are two of its bytes a mark.
    EXPECT_EQ(readAll("\xEF\xBBx\n"), (Reads{{"\xEF\xBBx\n", 1}}));
}

TEST(LineReaderTest, TextOfTwoOrFourBytesACharacterIsRecognised) {
    struct Case {
        std::string content;
        const char* encoding;  // nullptr: a one-byte text
    };
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"\xFF\xFES\0h\0"s, "UTF-16"},           // little-endian, with its mark
        {"\xFE\xFF\0S\0h"s, "UTF-16"},           // big-endian, with its mark
        {"\xFF\xFE"s, "UTF-16"},                 // the mark alone
        {"S\0h\0e\0"s, "UTF-16"},                // little-endian ASCII without a mark
        {"\0S\0h\0e"s, "UTF-16"},                // big-endian ASCII without a mark
        {"\xFF\xFE\0\0S\0\0\0"s, "UTF-32"},      // little-endian, with its mark
        {"\0\0\xFE\xFFS"s, "UTF-32"},            // big-endian, with its mark
        {"SheetLength: 1\n"s, nullptr},          // ASCII
        {"\xC1\xE3\xBC\xFE"s, nullptr},          // GBK
        {"\xEF\xBB\xBF\xE9\x9B\xB6"s, nullptr},  // UTF-8 with its mark
        {"\0\0\0\0"s, nullptr},                  // NUL bytes only: text that ends at once
        {"S\0h"s, nullptr},                      // too short to tell
        {""s, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        LineReader in(testing::writeTempFile("wide.txt", c.content), 99);
        ASSERT_TRUE(in.isOpen());
        if (c.encoding == nullptr) {
            EXPECT_EQ(in.wideEncoding(), nullptr);
        } else {
            ASSERT_NE(in.wideEncoding(), nullptr);
            EXPECT_STREQ(in.wideEncoding(), c.encoding);
        }
    }
}

TEST(LineReaderTest, MissingFileReadsNothing) {
    LineReader in(testing::writeTempFile("present.txt", "") + ".absent", 99);
    EXPECT_FALSE(in.isOpen());
    std::string line = "old";
    EXPECT_FALSE(in.read(line));
    EXPECT_EQ(line, "");
}

TEST(LineReaderTest, FolderIsNoFileToRead) {
    const std::filesystem::path folder =
        std::filesystem::path(testing::writeTempFile("beside.txt", "")).parent_path();
    LineReader in(folder.string(), 99);
    EXPECT_FALSE(in.isOpen());
    std::string line;
    EXPECT_FALSE(in.read(line));
}

TEST(LineReaderTest, WithoutLineEndDropsOnlyALineEnd) {
    EXPECT_EQ(withoutLineEnd("name\n"), "name");
    EXPECT_EQ(withoutLineEnd("name"), "name");
    EXPECT_EQ(withoutLineEnd("\n"), "");
    EXPECT_EQ(withoutLineEnd(""), "");
    EXPECT_EQ(withoutLineEnd("a\n\n"), "a\n");
}

}  // namespace
}  // namespace sheetnest
