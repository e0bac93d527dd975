/*
 * Checks the conversion of drawing text with embedded codes to plain UTF-8. Backslash codes go
 * through mtextLines, which returns a list because one code starts a new line. Percent codes go
 * through plainTextCodes, which returns a single string.
 */
#include "input/text_codes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheetnest {
namespace {

TEST(TextCodesTest, MtextFormattingCodesAreTakenOut) {
    struct Case {
        std::string value;
        std::vector<std::string> lines;
    };
    // A code with an argument runs to its semicolon, and an unterminated one takes the rest of the
    // text with it. \S is different: its argument 1/2 stays in the line.
    const std::vector<Case> cases = {
        {"\\A1;name:Bracket", {"name:Bracket"}},
        {"{\\fArial|b1|i0|c0|p34;name:Flange}", {"name:Flange"}},
        {"{\\H2.5x;\\C1;name:}Plate 7", {"name:Plate 7"}},
        {"name:Bracket\\Pthick=8", {"name:Bracket", "thick=8"}},
        {"\\pxqc;name:\\LArm\\l", {"name:Arm"}},
        {"name:A\\~B", {"name:A B"}},
        {"name:\\\\x\\{y\\}", {"name:\\x{y}"}},
        {"name:\\S1/2;in", {"name:1/2in"}},
        {"name:D%%c20",
         {"name:D\xC3\x98"
          "20"}},
        {"name:\\U+00B0x", {"name:\xC2\xB0x"}},
        {"\\Q15;\\W0.8;\\T1.1;name:Tilted", {"name:Tilted"}},
        {"plain", {"plain"}},
        {"unterminated \\H2.5x", {"unterminated "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mtextLines(c.value), c.lines) << c.value;
}

TEST(TextCodesTest, PercentCodesOfTexts) {
    EXPECT_EQ(plainTextCodes("%%uname:Bracket%%u"), "name:Bracket");
    EXPECT_EQ(plainTextCodes("name:45%%d"), "name:45\xC2\xB0");
    EXPECT_EQ(plainTextCodes("name:%%p0.1"),
              "name:\xC2\xB1"
              "0.1");
    // Three percent signs give one, while a single sign stays as it is.
    EXPECT_EQ(plainTextCodes("name:50%%%"), "name:50%");
    EXPECT_EQ(plainTextCodes("name:%%065"), "name:A");
    EXPECT_EQ(plainTextCodes("name:100%"), "name:100%");
    EXPECT_EQ(plainTextCodes("%"), "%");
}

}  // namespace
}  // namespace sheetnest
