/*
 * Checks the two number parsers against tables of texts and expected results. `parseDecimal` reads
 * from a given position and reports where it stopped, so its cases fix the end position as well as
 * the value. `parseInteger` reports just a value and whether it was too large. Neither needs the
 * whole text to be a number: reading stops at the first character that does not fit.
 */
#include "input/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace sheetnest {
namespace {

struct DecimalCase {
    std::string text;
    std::size_t from;
    double value;
    // Index just past the last character read, counted from the start of the text and not from
    // `from`. If no number is found it equals `from`.
    std::size_t end;
    bool overflow;
};

// In "\t\n-3.5x" two white space characters and four of the number give end 6; in "Length:  6000",
// read from 7, two spaces and four digits give 13.
const std::vector<DecimalCase> kDecimalCases = {
    {"42", 0, 42, 2, false},
    {"   7", 0, 7, 4, false},
    {"\t\n-3.5x", 0, -3.5, 6, false},
    {"+2", 0, 2, 2, false},
    {".5", 0, 0.5, 2, false},
    {"5.", 0, 5, 2, false},
    {"-.25,", 0, -0.25, 4, false},
    {"00012.50", 0, 12.5, 8, false},
    {"0.1", 0, 0.1, 3, false},
    {"123456789012345678", 0, 123456789012345678.0, 18, false},
    {"1,5", 0, 1, 1, false},
    {"1 5", 0, 1, 1, false},
    // No digits: nothing is read, not even the white space before.
    {"", 0, 0, 0, false},
    {"   ", 0, 0, 0, false},
    {".", 0, 0, 0, false},
    {"-", 0, 0, 0, false},
    {"+.e5", 0, 0, 0, false},
    {"e5", 0, 0, 0, false},
    {"inf", 0, 0, 0, false},
    {"-infinity", 0, 0, 0, false},
    {"nan", 0, 0, 0, false},
    {"NAN(1)", 0, 0, 0, false},
    // An exponent counts only with digits.
    {"1e", 0, 1, 1, false},
    {"1e+", 0, 1, 1, false},
    {"1ex", 0, 1, 1, false},
    {"1e+3", 0, 1000, 4, false},
    {"1E-2x", 0, 0.01, 4, false},
    {"2.5e3,7", 0, 2500, 5, false},
    {"-4E2", 0, -400, 4, false},
    // Hexadecimal is not a number here: the 0 is, the x stops it.
    {"0x1p3", 0, 0, 1, false},
    {"0X10", 0, 0, 1, false},
    // Out of range: too large is reported, too small is 0.
    {"1e400", 0, 0, 5, true},
    {"-1e400", 0, 0, 6, true},
    {"1e-400", 0, 0, 6, false},
    // Reading from a position inside the text.
    {"Length:  6000", 7, 6000, 13, false},
    {"abc12", 3, 12, 5, false},
    {"ab", 2, 0, 2, false},
    {"12,  x", 3, 0, 3, false},
};

TEST(DecimalTest, ParsesTheFileNumberSyntax) {
    for (const DecimalCase& c : kDecimalCases) {
        SCOPED_TRACE("\"" + c.text + "\" from " + std::to_string(c.from));
        const DecimalResult r = parseDecimal(c.text, c.from);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.overflow, c.overflow);
    }
}

TEST(DecimalTest, SignOfZeroAndTinyValuesSurvive) {
    // -0 and 0 compare equal, so the sign has to be tested by itself.
    EXPECT_TRUE(std::signbit(parseDecimal("-0").value));
    EXPECT_EQ(parseDecimal("4.9e-324").value, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(parseDecimal("1.7976931348623157e308").value, std::numeric_limits<double>::max());
    // The largest finite double is still in range and must not be reported as overflow.
    EXPECT_FALSE(parseDecimal("1.7976931348623157e308").overflow);
}

struct IntegerCase {
    std::string text;
    std::int64_t value;
    // When set, the value is held at the limit of the sign's side instead of wrapping round. Text
    // without digits gives 0 and leaves this false.
    bool tooLarge;
};

TEST(IntegerTest, ParsesTheCopyCountSyntax) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // 9223372036854775807 is the largest value that fits; one more keeps that value but sets the
    // flag. A sign counts only directly before a digit, so "- 5" and "--5" give 0.
    const std::vector<IntegerCase> cases = {
        {"12\n", 12, false},
        {"  -7x", -7, false},
        {"+3", 3, false},
        {"\t 0042 copies", 42, false},
        {"1.9", 1, false},
        {"1e3", 1, false},
        {"abc", 0, false},
        {"", 0, false},
        {"\n", 0, false},
        {"- 5", 0, false},
        {"--5", 0, false},
        {"9223372036854775807", max, false},
        {"-9223372036854775807", -max, false},
        {"9223372036854775808", max, true},
        {"99999999999999999999", max, true},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min(), true},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const IntegerResult r = parseInteger(c.text);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.tooLarge, c.tooLarge);
    }
}

}  // namespace
}  // namespace sheetnest
