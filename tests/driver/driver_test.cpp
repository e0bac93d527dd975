/*
 * Checks how the command line becomes settings, how the team size of the strip search is chosen,
 * and how report texts are encoded and formatted. The settings tests build a list of words, pass
 * it through the argv helper to parseSettings and compare the fields, many of them from a table of
 * cases. The encoding and report tests change state of the whole process, namely locale variables
 * and the installed text encoder, and put it back or clear it at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform.hpp"
#include "driver/settings.hpp"
#include "driver/strip_run.hpp"
#include "geometry/diagnostics.hpp"
#include "search/report_lines.hpp"

namespace sheetnest {
namespace {

// The pointers lead into the strings of `words`, so that vector must outlive the result and must
// not be changed while it is in use. No null pointer is added at the end, so the parser has to go
// by the count it is given.
std::vector<char*> argv(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& w : words)
        out.push_back(w.data());
    return out;
}

// With the program's name alone every field keeps its default. A changed default has to be changed
// here too.
TEST(SettingsTest, DefaultsAreThoseOfTheDefaultMode) {
    std::vector<std::string> words = {"sheetnest"};
    auto a = argv(words);
    const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.settings.iterations, 50);
    EXPECT_EQ(p.settings.neighbours, 10);
    EXPECT_EQ(p.settings.rotations, 1);
    EXPECT_EQ(p.settings.step, 0.5);
    EXPECT_EQ(p.settings.spacing, 0.0);
    EXPECT_EQ(p.settings.margin, 0.0);
    // Without --dir the fixed names stand alone, with no folder in front.
    EXPECT_EQ(p.settings.inputPath(), "SHAPES0.txt");
    EXPECT_EQ(p.settings.logPath(), "Log.txt");
    EXPECT_EQ(p.settings.layoutPath(), "Layout.dxf");
    EXPECT_EQ(p.settings.search, SearchStrategy::Orders);
    // No time limit is an empty optional, and no move limit is 0. The 0 cannot be mistaken for a
    // user's choice, since --moves 0 is refused.
    EXPECT_FALSE(p.settings.seconds.has_value());
    EXPECT_EQ(p.settings.moves, 0);
    EXPECT_EQ(p.settings.seed, 1u);
    EXPECT_EQ(p.settings.team, 0);  // by the process count
}

// Reads each budget next to options of other kinds, so a value taken by the wrong option would
// show.
TEST(SettingsTest, TheStripSearchWithItsBudgetsAndSeed) {
    std::vector<std::string> words = {"sheetnest", "--search",      "strip",  "--time", "2.5",
                                      "--moves",   "9000000000",    "--seed", "0",      "--team",
                                      "3",         "--team-groups", "2"};
    auto a = argv(words);
    const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.settings.search, SearchStrategy::Strip);
    EXPECT_EQ(p.settings.seconds, 2.5);
    // Nine thousand million does not fit 32 bits, so the count has to be parsed and kept in a
    // wider type.
    EXPECT_EQ(p.settings.moves, 9000000000);
    // Seed 0 is a valid choice and must not fall back to the default of 1.
    EXPECT_EQ(p.settings.seed, 0u);
    EXPECT_EQ(p.settings.team, 3);
    EXPECT_EQ(p.settings.teamGroups, 2);

    // Every 64-bit seed is a stream of its own.
    std::vector<std::string> largest = {"sheetnest", "--seed", "18446744073709551615"};
    auto l = argv(largest);
    const ParsedSettings r = parseSettings(static_cast<int>(l.size()), l.data());
    ASSERT_EQ(r.error, "");
    // This is 2^64 - 1, the largest seed; reading it through a signed 64-bit number or a double
    // would lose it. One more is refused in the test of bad values.
    EXPECT_EQ(r.settings.seed, 18446744073709551615u);

    // The later --team wins, and "auto" brings back 0, the same value as when the option is not
    // given.
    std::vector<std::string> chosen = {"sheetnest", "--team", "3", "--team", "auto"};
    auto c = argv(chosen);
    const ParsedSettings q = parseSettings(static_cast<int>(c.size()), c.data());
    ASSERT_EQ(q.error, "");
    EXPECT_EQ(q.settings.team, 0);
}

// Options this run does not use are named, each once, so a user learns that --time did nothing.
TEST(SettingsTest, OptionsTheRunDoesNotUseAreNamed) {
    // `stripOnly` is the expected list of unused options as one string, joined by a comma and a
    // space; it is empty when the run uses them all.
    struct Case {
        std::vector<std::string> words;
        std::string stripOnly;
        bool inputIgnored;
    };
    // In the first case --time comes twice and is named once. The third chooses the strip search,
    // so nothing is left unused, while the fourth asks for the default search by name and gets the
    // same report as without it. In the last two, --input counts as ignored only when --list is
    // given beside it.
    const std::vector<Case> cases = {
        {{"--time", "3", "--seed", "4", "--time", "2"}, "--time, --seed", false},
        {{"--moves", "9", "--team", "2", "--team-groups", "2"},
         "--moves, --team, --team-groups",
         false},
        {{"--search", "strip", "--time", "3", "--seed", "4"}, "", false},
        {{"--time", "3", "--search", "orders"}, "--time", false},
        {{"--input", "a.txt", "--list", "b.lst"}, "", true},
        {{"--list", "b.lst"}, "", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"sheetnest"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        auto a = argv(words);
        const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
        // Ends the test at a parse error, because the comparisons below would then say nothing
        // about the options.
        ASSERT_EQ(p.error, "") << c.stripOnly;
        EXPECT_EQ(p.stripOnlyIgnored, c.stripOnly);
        EXPECT_EQ(p.inputIgnored, c.inputIgnored) << c.stripOnly;
    }
}

// An asked size of 0 leaves the choice to the function: 3 from kTeamsFrom processes on, otherwise
// 1, and 1 on sheets however many processes there are. A size that is asked for holds on sheets
// too, but is cut to the number of processes and is at least 1.
TEST(StripTeamTest, TeamsOfThreeOnOneStripFromSixProcessesUnlessOneIsAsked) {
    struct Case {
        std::int32_t asked, processes;
        bool sheets;
        std::int32_t team;
    };
    // The cases at kTeamsFrom - 1 and kTeamsFrom pin the threshold from both sides. Ten processes
    // still give teams of 3, although 10 is not a multiple of 3. Asking 4 of 3 processes gives 3,
    // and asking 5 of 0 gives 1, so the result can be used as a divisor.
    const Case cases[] = {
        {0, 1, false, 1},          {0, 2, false, 1},  {0, kTeamsFrom - 1, false, 1},
        {0, kTeamsFrom, false, 3}, {0, 10, false, 3}, {0, 15, false, 3},
        {0, 10, true, 1},          {3, 10, true, 3},  {1, 10, false, 1},
        {2, 10, false, 2},         {4, 3, false, 3},  {5, 0, false, 1}};
    // The message carries the inputs, since one assertion line serves every case.
    for (const Case& c : cases)
        EXPECT_EQ(stripTeamOf(c.asked, c.processes, c.sheets), c.team)
            << c.asked << " of " << c.processes << (c.sheets ? " on sheets" : "");
}

// Gives each option a value other than its default, except the margin: its 0 shows that the lower
// bound itself is accepted, while -1 is refused elsewhere.
TEST(SettingsTest, OptionsAndTheFolderOfTheFixedNames) {
    std::vector<std::string> words = {"sheetnest", "--dir",        "/jobs/a", "--iterations",
                                      "7",         "--neighbours", "4",       "--rotations",
                                      "2",         "--step",       "0.25",    "--encoding",
                                      "utf-8",     "--layout",     "out.dxf", "--spacing",
                                      "0.75",      "--margin",     "0"};
    auto a = argv(words);
    const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.settings.iterations, 7);
    EXPECT_EQ(p.settings.neighbours, 4);
    EXPECT_EQ(p.settings.rotations, 2);
    EXPECT_EQ(p.settings.step, 0.25);
    EXPECT_EQ(p.settings.encoding, Encoding::Utf8);
    EXPECT_EQ(p.settings.spacing, 0.75);
    EXPECT_EQ(p.settings.margin, 0.0);
    // --dir goes in front of the fixed names, with a slash between.
    EXPECT_EQ(p.settings.inputPath(), "/jobs/a/SHAPES0.txt");
    EXPECT_EQ(p.settings.logPath(), "/jobs/a/Log.txt");
    // A layout name given by the user is taken as it stands, so --dir does not move it: the path
    // is out.dxf and not /jobs/a/out.dxf.
    EXPECT_EQ(p.settings.layoutPath(), "out.dxf");
}

TEST(SettingsTest, ProgressAndQuietFlags) {
    // `progress` has three states: on, off, and empty when neither flag was given, which leaves
    // the decision to later code.
    struct Case {
        std::vector<std::string> words;
        std::optional<bool> progress;
        bool quiet;
        int iterations;
    };
    // When both progress flags are given the last one wins. --quiet does not touch `progress`:
    // together with --progress both are set.
    const std::vector<Case> cases = {
        {{}, std::nullopt, false, 50},
        {{"--progress"}, true, false, 50},
        {{"--no-progress"}, false, false, 50},
        {{"--progress", "--no-progress"}, false, false, 50},
        {{"--quiet"}, std::nullopt, true, 50},
        // flags take no value: the next word is an option of its own
        {{"--quiet", "--iterations", "3", "--progress"}, true, true, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"sheetnest"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        auto a = argv(words);
        const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
        ASSERT_EQ(p.error, "") << words.size();
        EXPECT_EQ(p.settings.progress, c.progress) << words.size();
        EXPECT_EQ(p.settings.quiet, c.quiet) << words.size();
        EXPECT_EQ(p.settings.iterations, c.iterations) << words.size();
    }
}

// Each case names all four expected fields, so an option that changed a field other than its own
// would fail too.
TEST(SettingsTest, DrawingOptionsAndTheLayoutFormat) {
    // An empty `unit` means that none was given. An arc tolerance of 0.0 is likewise the unset
    // state, since --arc-tolerance 0 is refused.
    struct Case {
        std::vector<std::string> words;
        double arcTolerance;
        double joinTolerance;
        std::optional<LengthUnit> unit;
        bool polylines;
    };
    // "lines" gives the same result as no option at all; only "polylines" sets the flag.
    const Case cases[] = {
        {{}, 0.0, 0.01, std::nullopt, false},
        {{"--units", "mm"}, 0.0, 0.01, LengthUnit::kMillimetre, false},
        {{"--units", "cm"}, 0.0, 0.01, LengthUnit::kCentimetre, false},
        {{"--units", "m"}, 0.0, 0.01, LengthUnit::kMetre, false},
        {{"--units", "inch"}, 0.0, 0.01, LengthUnit::kInch, false},
        {{"--arc-tolerance", "0.005", "--join-tolerance", "0.1"}, 0.005, 0.1, std::nullopt, false},
        {{"--layout-format", "lines"}, 0.0, 0.01, std::nullopt, false},
        {{"--layout-format", "polylines"}, 0.0, 0.01, std::nullopt, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"sheetnest"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // words[0] is the program's name, so the trace shows the first option of the case, or
        // "none" for the case without options.
        SCOPED_TRACE(words.size() > 1 ? words[1] : "none");
        auto a = argv(words);
        const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.settings.drawing.arcTolerance, c.arcTolerance);
        EXPECT_EQ(p.settings.drawing.joinTolerance, c.joinTolerance);
        EXPECT_EQ(p.settings.drawing.sheetUnit, c.unit);
        EXPECT_EQ(p.settings.polylineLayout, c.polylines);
    }
}

TEST(SettingsTest, LayerListsAreSplitAtCommas) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> layers, ignored;
    };
    // Empty pieces are dropped, so "Cut,Inner," gives two names and not three. Spaces inside a
    // name stay, as in "a b". A name may stand in both lists: the parser keeps it in both and
    // leaves the conflict to cutsLayer.
    const Case cases[] = {
        {{}, {}, {}},
        {{"--layers", "Cut"}, {"Cut"}, {}},
        {{"--layers", "Cut,Inner,"}, {"Cut", "Inner"}, {}},
        {{"--ignore-layers", "FRAME,DIM"}, {}, {"FRAME", "DIM"}},
        {{"--layers", "a b,c", "--ignore-layers", "c"}, {"a b", "c"}, {"c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"sheetnest"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        auto a = argv(words);
        const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.settings.drawing.layers, c.layers);
        EXPECT_EQ(p.settings.drawing.ignoreLayers, c.ignored);
    }
    // Layer names are compared without regard to case, and the ignore list wins over the chosen
    // one: "DIM" is chosen, but "dim" is ignored, so "Dim" is not cut. Layer "0" is in neither
    // list and is left out because a list of chosen layers was given.
    DrawingOptions options;
    options.layers = {"Cut", "DIM"};
    options.ignoreLayers = {"dim"};
    EXPECT_TRUE(options.cutsLayer("CUT"));
    EXPECT_TRUE(options.cutsLayer("cut"));
    EXPECT_FALSE(options.cutsLayer("Dim"));
    EXPECT_FALSE(options.cutsLayer("0"));
    // With both lists empty every layer is cut, so an empty list of chosen layers means no
    // restriction.
    EXPECT_TRUE(DrawingOptions().cutsLayer("anything"));
}

// Only the presence of an error is checked, not its wording, so messages can be reworded freely.
TEST(SettingsTest, BadOptionsAndValuesAreRefused) {
    // The cases cover unknown options, missing or empty values, numbers out of range and text left
    // over after a number. "0x1p3" is a hexadecimal float that strtod alone would read as 8, and
    // "1e999" is too large for a double. 18446744073709551616 is 2^64, one more than the largest
    // seed. "MM" shows that units are matched by case, and "," that a layer list without a single
    // name is an error.
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"--iterations"},
                                                         {"--iterations", "-1"},
                                                         {"--iterations", "x"},
                                                         {"--neighbours", "0"},
                                                         {"--rotations", "0"},
                                                         {"--rotations", "-4"},
                                                         {"--step", "0"},
                                                         {"--step", "-0.5"},
                                                         {"--step", "0x1p3"},
                                                         {"--step", "1e999"},
                                                         {"--step", "0.5mm"},
                                                         {"--encoding", "latin1"},
                                                         {"--spacing", "-0.1"},
                                                         {"--spacing", "wide"},
                                                         {"--spacing", "1e999"},
                                                         {"--spacing", "2mm"},
                                                         {"--spacing"},
                                                         {"--margin", "-1"},
                                                         {"--margin", "nan"},
                                                         {"--margin", ""},
                                                         {"--input", ""},
                                                         {"--neighbours", "99999999999"},
                                                         {"--search", "best"},
                                                         {"--search", ""},
                                                         {"--time", "0"},
                                                         {"--time", "-1"},
                                                         {"--time", "1s"},
                                                         {"--moves", "0"},
                                                         {"--moves", "-5"},
                                                         {"--moves", "99999999999999999999"},
                                                         {"--seed", "-1"},
                                                         {"--seed", "x"},
                                                         {"--seed", "18446744073709551616"},
                                                         {"--seed", "+3"},
                                                         {"--seed", ""},
                                                         {"--seed"},
                                                         {"--team", "0"},
                                                         {"--team", "2.5"},
                                                         {"--team"},
                                                         {"--team-groups", "0"},
                                                         {"--team-groups"},
                                                         {"--units", "feet"},
                                                         {"--units", "MM"},
                                                         {"--arc-tolerance", "0"},
                                                         {"--arc-tolerance", "-0.1"},
                                                         {"--arc-tolerance", "nan"},
                                                         {"--join-tolerance", "0"},
                                                         {"--join-tolerance", "1e999"},
                                                         {"--layout-format", "arcs"},
                                                         {"--layers", ","},
                                                         {"--ignore-layers", ",,"},
                                                         {"--layers"}};
    for (const auto& c : cases) {
        std::vector<std::string> words = {"sheetnest"};
        words.insert(words.end(), c.begin(), c.end());
        auto a = argv(words);
        const ParsedSettings p = parseSettings(static_cast<int>(a.size()), a.data());
        // The second word is added only where there is one, as cases such as a lone --iterations
        // have no c[1].
        EXPECT_NE(p.error, "") << c[0] << (c.size() > 1 ? " " + c[1] : "");
    }
}

// The variables belong to the whole process, so they are saved first and put back at the end. The
// checks in between are EXPECT, which lets the test run on to that last step after a failure.
TEST(EncodingTest, LocaleVariablesInTheirOrder) {
    const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")};
    // Copies the texts, because setenv and unsetenv may invalidate what getenv returned. The
    // pointers themselves serve below only to tell an unset variable from an empty one.
    const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                 saved[2] ? saved[2] : ""};
    // Clears the two stronger variables, so that LANG alone decides the first check.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "zh_CN.UTF-8", 1);
    EXPECT_EQ(encodingFromEnvironment(), Encoding::Utf8);
    // LC_CTYPE goes before LANG, which still says UTF-8.
    setenv("LC_CTYPE", "zh_CN.GBK", 1);
    EXPECT_EQ(encodingFromEnvironment(), Encoding::Gbk);
    // LC_ALL goes before both. The spelling "utf8", in lower case and without a hyphen, has to be
    // recognised as well.
    setenv("LC_ALL", "en_US.utf8", 1);
    EXPECT_EQ(encodingFromEnvironment(), Encoding::Utf8);
    // "C" names no encoding, and the result is GBK although LANG still says UTF-8.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(encodingFromEnvironment(), Encoding::Gbk);
    const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) {
            setenv(names[i], keep[i].c_str(), 1);
        } else {
            // A variable that was unset is removed again and not set to "", which getenv would
            // report as present.
            unsetenv(names[i]);
        }
    }
}

// The literals are split after a hex escape because such an escape takes in every hex digit that
// follows: "\xDA1" or "\x80b" would be read as one number. In the last check the four bytes of one
// character become a single question mark, not four.
TEST(EncodingTest, ReportTextsInBothEncodings) {
    // "第1次迭代:" in GBK: 第 = B5DA, 次 = B4CE, 迭 = B5FC, 代 = B4FA
    EXPECT_EQ(encodeText("第1次迭代:", Encoding::Gbk),
              "\xB5\xDA"
              "1\xB4\xCE\xB5\xFC\xB4\xFA:");
    // The text is UTF-8 in memory already, so this direction leaves it unchanged.
    EXPECT_EQ(encodeText("第1次迭代:", Encoding::Utf8), "第1次迭代:");
    // ASCII has the same bytes in GBK.
    EXPECT_EQ(encodeText("abc", Encoding::Gbk), "abc");
    // a character GBK cannot hold
    EXPECT_EQ(encodeText("a\xF0\x9F\x98\x80"
                         "b",
                         Encoding::Gbk),
              "a?b");
}

TEST(ReportLinesTest, FormatsInTheReportEncoding) {
    // The report lines are encoded by what is installed here, so the expected texts go through
    // encodeText with the same encoding.
    installPlatform(Encoding::Gbk);
    // The argument is in seconds. Exactly 1.0 is still printed in milliseconds, as 1000.00, while
    // 1.5 is printed in seconds; both have two decimals.
    EXPECT_EQ(timeLine(1.0), encodeText("  排样计算时间为:1000.00 毫秒", Encoding::Gbk));
    EXPECT_EQ(timeLine(1.5), encodeText("  排样计算时间为:1.50 秒", Encoding::Gbk));
    // Lengths and ratios have six significant digits with trailing zeros dropped: 71.0234375 gives
    // 71.0234, and 0.5617299 rounds to 0.561730 and is printed as 0.56173.
    EXPECT_EQ(neighbourLine(3, 71.0234375, 0.5617299),
              encodeText("  第3个邻域序列:排样长度=71.0234,排样效率=0.56173", Encoding::Gbk));
    installPlatform(Encoding::Utf8);
    // Six digits cannot hold 1234567 in full, so the number changes to the exponent form.
    EXPECT_EQ(currentLine(1234567.0, 0.75), "  当前排样长度=1.23457e+06,排样效率=0.75");
    // Only the best line shows the ratio as a percentage, 0.60427 as 60.427%; the current line
    // above prints 0.75 as it is.
    EXPECT_EQ(bestLine(66.0234, 0.60427), "  最优排样长度=66.0234,最优排样效率=60.427%");
    EXPECT_EQ(iterationHeader(50), "第50次迭代:");
    // Clears the encoder and the warning sink, so that later tests in this process do not run with
    // what was installed here.
    setTextEncoder(nullptr);
    setWarningSink(nullptr);
}

}  // namespace
}  // namespace sheetnest
