/*
 * Checks how stock text becomes sheet entries and how faulty text is reported. Most checks pass
 * text to parseStock with a file name that the messages quote, and one sends a path to
 * readStockFile. The fault tests run tables of input and message fragment, searching the string
 * that errorOf returns, so a case may pin down just the part of the message it is about.
 */
#include "input/stock_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sheetnest {
namespace {

TEST(StockFileTest, SizesAndCountsInOrderWithCommentsAndBlankLines) {
    // The text mixes LF and CRLF ends, leading space, a tab and words after the third number. Two
    // lines with counts 2 and 1 give two entries but a total of 3.
    const Stock stock = parseStock(
        "# length width count\n\n3000 1500 2\r\n 1200\t800 1  remnant of job 17\n# end\n",
        "stock.txt");
    ASSERT_EQ(stock.sheets.size(), 2u);
    EXPECT_EQ(stock.sheets[0].length, 3000);
    EXPECT_EQ(stock.sheets[0].width, 1500);
    EXPECT_EQ(stock.sheets[0].count, 2);
    EXPECT_EQ(stock.sheets[1].length, 1200);
    EXPECT_EQ(stock.sheets[1].width, 800);
    EXPECT_EQ(stock.sheets[1].count, 1);
    EXPECT_EQ(stock.total(), 3);
}

TEST(StockFileTest, ChineseMessagesNameTheFileTheLineAndTheFault) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"3000 1500\n", "板材库存文件\"s.txt\"第1行: 应为三个数: 长度 宽度 数量!"},
        {"# sheets\n3000 x 2\n", "第2行: 宽度\"x\"不是大于0的数"},
        {"10 10 0\n", "第1行: 数量\"0\"不是1到1000000之间的整数!"},
        {"# nothing\n\n", "板材库存文件\"s.txt\"中没有板材!"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const std::string error = testing::errorOf([&] { parseStock(text, "s.txt"); });
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(StockFileTest, AUtf8ByteOrderMarkIsSkipped) {
    // With the mark read as text, the first length was no number.
    const Stock stock = parseStock(
        "\xEF\xBB\xBF"
        "3000 1500 2\n",
        "s.txt");
    ASSERT_EQ(stock.sheets.size(), 1u);
    EXPECT_EQ(stock.sheets[0].length, 3000);
    EXPECT_EQ(stock.sheets[0].count, 2);
}

TEST(StockFileTest, BadLinesNameTheFileTheLineAndTheFault) {
    // Without this object the messages come in Chinese, as the test above expects.
    const testing::InLanguage english(Language::En);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"3000 1500\n", "stock file s.txt, line 1: expected three numbers"},
        {"# sheets\n3000 x 2\n", "line 2: the width \"x\" is not a number above 0"},
        {"0 1500 2\n", "line 1: the length \"0\" is not a number above 0"},
        {"-5 1500 2\n", "the length \"-5\""},
        {"1e400 10 1\n", "the length \"1e400\""},
        {"10 10 0\n", "line 1: the count \"0\" is not a whole number from 1 to 1000000"},
        {"10 10 2.5\n", "the count \"2.5\""},
        {"10 10 1000000\n10 10 1\n", "line 2: more than 1000000 sheets"},
        {"# nothing\n\n", "stock file s.txt lists no sheet"},
        {std::string("\xFF\xFE"
                     "3\0"
                     "0\0",
                     6),
         "stock file s.txt is UTF-16 text; save it as UTF-8"},
        {std::string("3\0"
                     "0\0",
                     4),
         "stock file s.txt is UTF-16 text"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const std::string error = testing::errorOf([&] { parseStock(text, "s.txt"); });
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    EXPECT_NE(testing::errorOf([] {
                  readStockFile("/nonexistent/stock.txt");
              }).find("stock file /nonexistent/stock.txt cannot be opened"),
              std::string::npos);
}

}  // namespace
}  // namespace sheetnest
