// A job's files and command line from the API's uploads and options.
#include "web/job_request.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sheetnest::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A scratch job folder that lives as long as the object. Its path depends only on the test's name
// and the seed, so two objects alive at once in one test would share it, and the second would wipe
// the first one's files. Tests that need several therefore make them one after another, each in
// its own scope.
struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() /
               ("sheetnest-request-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since a stale file could satisfy or break
        // the checks on which files exist.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    // A missing file reads as an empty string, so it shows up as a failed comparison with the
    // expected text and not as an exception.
    std::string read(const std::string& name) const {
        std::ifstream in(path / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The value after `option`, "" when it is not there.
std::string valueOf(const std::vector<std::string>& args, const std::string& option) {
    // Stopping one short of the end keeps `args[i + 1]` in range: an option that comes last has no
    // value to give. Writing it as `i + 1 < size` also avoids the wrap-around of `size - 1` on an
    // empty list.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return "";
}

// Just the closing group of a DXF file, with no shapes. That is enough here because these tests
// check the files and arguments prepared for a run and never start the nesting itself.
const UploadedFile kPlate{"plate.dxf", "0\nEOF\n"};
const UploadedFile kBracket{"bracket.dxf", "0\nEOF\n"};

TEST(JobRequest, DrawingsGetAListWithTheirCountsAndTheSheet) {
    Folder f;
    const json options = json::parse(R"({"sheet": {"length": 2000, "width": 1000.5},
        "sheets": "auto", "stock": [[1200, 1000, 2]], "units": "mm", "spacing": 2,
        "margin": 5, "rotations": 4, "search": "strip", "time": 30, "team": 3, "team_groups": 2,
        "arc_tolerance": 0.05, "parts": [{"file": "bracket.dxf", "count": 4}]})");
    const auto args = prepareJob({f.path.string()}, {kPlate, kBracket}, options);
    // The rows follow the order of the uploads, not that of `parts`. The options count only
    // `bracket.dxf`, so `plate.dxf` falls back to one copy while the bracket gets its 4.
    EXPECT_EQ(f.read("parts.lst"),
              "SheetLength: 2000\nSheetWidth: 1000.5\nSheetThickness 10\n"
              "plate.dxf\t1\nbracket.dxf\t4\n#FileEnd\n");
    // Each stock row of the JSON becomes one line with its three numbers parted by blanks, and the
    // option then carries the path of that file.
    EXPECT_EQ(f.read("stock.txt"), "1200 1000 2\n");
    EXPECT_EQ(f.read("inputs/plate.dxf"), kPlate.content);
    EXPECT_EQ(valueOf(args, "--list"), (f.path / "parts.lst").string());
    EXPECT_EQ(valueOf(args, "--sheets"), "auto");
    EXPECT_EQ(valueOf(args, "--stock"), (f.path / "stock.txt").string());
    EXPECT_EQ(valueOf(args, "--units"), "mm");
    EXPECT_EQ(valueOf(args, "--spacing"), "2");
    EXPECT_EQ(valueOf(args, "--margin"), "5");
    EXPECT_EQ(valueOf(args, "--rotations"), "4");
    EXPECT_EQ(valueOf(args, "--search"), "strip");
    EXPECT_EQ(valueOf(args, "--time"), "30");
    EXPECT_EQ(valueOf(args, "--team"), "3");
    // Keys with an underscore in the JSON, such as `team_groups`, turn into options with a dash.
    EXPECT_EQ(valueOf(args, "--team-groups"), "2");
    EXPECT_EQ(valueOf(args, "--arc-tolerance"), "0.05");
    EXPECT_EQ(valueOf(args, "--json"), (f.path / "result.json").string());
    EXPECT_EQ(valueOf(args, "--snapshot"), (f.path / "snapshot.json").string());
    EXPECT_EQ(valueOf(args, "--progress-file"), (f.path / "progress.jsonl").string());
    // The request names no encoding; this option is added to the command line regardless.
    EXPECT_EQ(valueOf(args, "--encoding"), "utf-8");
}

TEST(JobRequest, TheStripSearchIsTheDefault) {
    Folder f;
    const auto args = prepareJob({f.path.string()}, {kPlate},
                                 json::parse(R"({"sheet": {"length": 10, "width": 5}})"));
    EXPECT_EQ(valueOf(args, "--search"), "strip");
    // An option missing from the request is left off the command line, so the program's own
    // default applies.
    EXPECT_EQ(valueOf(args, "--time"), "");
    EXPECT_EQ(valueOf(args, "--language"), "");
}

TEST(JobRequest, TheLanguageIsPassedOn) {
    Folder f;
    const auto args =
        prepareJob({f.path.string()}, {kPlate},
                   json::parse(R"({"sheet": {"length": 10, "width": 5}, "language": "en"})"));
    EXPECT_EQ(valueOf(args, "--language"), "en");
}

TEST(JobRequest, APartListKeepsItsDrawingsAndTakesTheOptionsSheet) {
    Folder f;
    const UploadedFile list{"job.lst",
                            "SheetLength: 100\nSheetWidth: 50\nSheetThickness 10\nplate.dxf\t2\n"
                            "#FileEnd\n"};
    const auto args = prepareJob({f.path.string()}, {list, kPlate},
                                 json::parse(R"({"sheet": {"length": 300, "width": 60}})"));
    // An uploaded list is passed by its bare name, unlike the generated `parts.lst`, which goes by
    // its full path.
    EXPECT_EQ(valueOf(args, "--list"), "job.lst");
    // Only the two sheet sizes change, 100 to 300 and 50 to 60; the thickness line, the counts and
    // the end mark stay as uploaded.
    EXPECT_EQ(f.read("inputs/job.lst"),
              "SheetLength: 300\nSheetWidth: 60\nSheetThickness 10\nplate.dxf\t2\n#FileEnd\n");
}

// A part list names its drawings in each of the forms the program's list reader takes.
TEST(JobRequest, APartListNamesOnlyDrawingsUploadedWithIt) {
    const std::string header = "SheetLength: 100\nSheetWidth: 50\nSheetThickness 10\n";
    const UploadedFile spaced{"my plate.dxf", "0\nEOF\n"};
    struct Case {
        const char* lines;
        const char* missing;  // the drawing the refusal names, "" when the list is taken
    };
    // The first case mixes a tab, a quoted name, and a name with a blank both with and without a
    // count, so `my plate.dxf 4` must not be cut at its first blank. Names after `#FileEnd` do not
    // matter. The last case differs from the uploaded `plate.dxf` only in the case of its
    // extension and is still refused.
    const Case cases[] = {
        {"plate.dxf\t2\n\"my plate.dxf\" 3\nmy plate.dxf 4\nmy plate.dxf\n", ""},
        {"gone.dxf\t0\nplate.dxf\n", ""},  // a line of no copies is never read
        {"plate.dxf\n#FileEnd\ngone.dxf\n", ""},
        {"plate.dxf\ngone.dxf\t2\n", "gone.dxf"},
        {"gone.dxf\n", "gone.dxf"},
        {"\"gone.dxf\" 2\n", "gone.dxf"},
        {"gone.dxf 2\n", "gone.dxf"},
        {"plate.DXF\n", "plate.DXF"},
    };
    for (const Case& c : cases) {
        const UploadedFile list{"job.lst", header + c.lines + "#FileEnd\n"};
        // Both entry points have to judge a list alike, so each case runs once through the listing
        // and once through the job.
        for (const bool listing : {false, true}) {
            Folder f;
            const std::vector<UploadedFile> files{list, kPlate, spaced};
            const auto run = [&] {
                if (listing) {
                    prepareListing(f.path.string(), files, json::object(),
                                   (f.path / "parts.json").string());
                } else {
                    // The empty options give no sheet, which is allowed here because the list
                    // brings its own; drawings alone would be refused.
                    prepareJob({f.path.string()}, files, json::object());
                }
            };
            if (*c.missing == 0) {
                EXPECT_NO_THROW(run()) << c.lines;
                continue;
            }
            try {
                run();
                // Records the failure without throwing, so the handler below is not entered and
                // the remaining cases still run.
                ADD_FAILURE() << "taken: " << c.lines;
            } catch (const BadRequest& e) {
                // With the quotes in the search text, the message must name exactly this drawing,
                // not a longer name that contains it.
                EXPECT_NE(std::string(e.what()).find('"' + std::string(c.missing) + '"'),
                          std::string::npos)
                    << e.what();
            }
            // The refusal has to come before the drawings are written: `plate.dxf` was uploaded in
            // each case, yet must not be in the folder.
            EXPECT_FALSE(fs::exists(f.path / "inputs" / "plate.dxf")) << c.lines;
        }
    }
}

TEST(JobRequest, RefusedRequests) {
    // The path ends in the name of a drawing that is uploaded with the list, so a check on the
    // last part of the path alone would take it.
    const UploadedFile outside{"job.lst",
                               "SheetLength: 100\nSheetWidth: 50\nSheetThickness 10\n"
                               "/etc/parts/plate.dxf\n#FileEnd\n"};
    const UploadedFile partFile{"SHAPES0.txt", "SheetLength: 60\nSheetWidth: 30\nx\nPart\n"};
    const json sheet = json::parse(R"({"sheet": {"length": 10, "width": 5}})");
    // Works on a copy of the valid sheet options and replaces or adds top-level keys, so that each
    // case built with it has a single fault and cannot be refused for lack of a sheet.
    const auto with = [&](const char* extra) {
        json o = sheet;
        o.update(json::parse(extra));
        return o;
    };
    struct Case {
        const char* what;
        std::vector<UploadedFile> files;
        json options;
        // Cases that leave this out check only that the request is refused; the others also need
        // this text in the message, so that a user learns which key or limit was at fault.
        const char* named = "";  // what the refusal names
    };
    const std::vector<Case> cases = {
        {"no files", {}, sheet},
        {"no sheet for drawings", {kPlate}, json::object()},
        {"a negative sheet", {kPlate}, json::parse(R"({"sheet": {"length": -1, "width": 5}})")},
        {"a sheet given as text",
         {kPlate},
         json::parse(R"({"sheet": {"length": "1", "width": 5}})")},
        {"an unknown search", {kPlate}, with(R"({"search": "best"})")},
        {"unknown units", {kPlate}, with(R"({"units": "furlong"})")},
        {"an unknown language", {kPlate}, with(R"({"language": "fr"})")},
        {"a fractional count",
         {kPlate},
         with(R"({"parts": [{"file": "plate.dxf", "count": 1.5}]})")},
        {"a count of a file not uploaded", {kPlate}, with(R"({"parts": [{"file": "x.dxf"}]})")},
        {"no sheets", {kPlate}, with(R"({"sheets": 0})")},
        {"a stock row of two", {kPlate}, with(R"({"stock": [[1, 2]]})")},
        {"a negative spacing", {kPlate}, with(R"({"spacing": -2})")},
        {"a team of none", {kPlate}, with(R"({"team": 0})")},
        {"a team of one and a half", {kPlate}, with(R"({"team": 1.5})")},
        {"a team in no groups", {kPlate}, with(R"({"team_groups": 0})")},
        {"zero time", {kPlate}, with(R"({"time": 0})")},
        {"a list naming a drawing in a folder", {outside, kPlate}, sheet},
        {"a part file with drawings", {partFile, kPlate}, sheet},
        {"a file of no known kind", {{"notes.txt", "hello\n"}}, sheet},
        {"a name that leaves the folder", {{"../plate.dxf", "0\nEOF\n"}}, sheet},
        {"the same name twice", {kPlate, kPlate}, sheet},
        {"options that are no object", {kPlate}, json::array()},
        {"a misspelt option", {kPlate}, with(R"({"spaceing": 2})"), "\"spaceing\""},
        {"an unknown option", {kPlate}, with(R"({"bogus": 1})"), "\"bogus\""},
        {"an unknown key of the sheet",
         {kPlate},
         json::parse(R"({"sheet": {"length": 10, "width": 5, "thickness": 3}})"),
         "\"thickness\""},
        {"an unknown key of a part",
         {kPlate},
         with(R"({"parts": [{"file": "plate.dxf", "copies": 2}]})"),
         "\"copies\""},
        {"no arc tolerance", {kPlate}, with(R"({"arc_tolerance": 0})"), "above 0"},
        {"a negative arc tolerance", {kPlate}, with(R"({"arc_tolerance": -0.1})"), "above 0"},
        {"an arc tolerance given as text", {kPlate}, with(R"({"arc_tolerance": "0.1"})")},
    };
    for (const Case& c : cases) {
        // A new folder for each case, removed at the end of the pass, so no case sees the files of
        // the one before.
        Folder f;
        try {
            prepareJob({f.path.string()}, c.files, c.options);
            ADD_FAILURE() << "taken: " << c.what;
        } catch (const BadRequest& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        // This is where `../plate.dxf` would land if it were joined to the job folder unchecked.
        // The destructor would not remove such a file, as it lies outside the folder.
        EXPECT_FALSE(fs::exists(f.path.parent_path() / "plate.dxf")) << c.what;
    }
    // The listing of the parts takes the same keys.
    Folder f;
    // `unit` is a misspelling of the known key `units` and must be refused, not ignored. Neither
    // call here gives a sheet, which the listing does not need for drawings, although a job does.
    EXPECT_THROW(prepareListing(f.path.string(), {kPlate}, json::parse(R"({"unit": "mm"})"),
                                (f.path / "parts.json").string()),
                 BadRequest);
    const auto args =
        prepareListing(f.path.string(), {kPlate}, json::parse(R"({"arc_tolerance": 0.5})"),
                       (f.path / "parts.json").string());
    EXPECT_EQ(valueOf(args, "--arc-tolerance"), "0.5");
}

TEST(JobRequest, NumbersAsTheCommandLineReadsThem) {
    EXPECT_EQ(decimalText(2), "2");
    EXPECT_EQ(decimalText(0.5), "0.5");
    // Default stream or `%g` formatting would give `1e-07`; the text has to be plain decimal
    // digits without an exponent.
    EXPECT_EQ(decimalText(1e-7), "0.0000001");
    // Beyond the range of a 64-bit integer, about 1.8e19 at most, so whole numbers cannot simply
    // be printed through an integer cast.
    EXPECT_EQ(decimalText(1e20), "100000000000000000000");
    EXPECT_EQ(decimalText(1000.25), "1000.25");
}

TEST(JobRequest, FileKinds) {
    EXPECT_EQ(fileKind({"a.DXF", ""}), FileKind::Drawing);
    EXPECT_EQ(fileKind({"a.lst", "SheetLength: 1\nSheetWidth: 1\nx\na.dxf\n#FileEnd\n"}),
              FileKind::PartList);
    // Starts with the same sheet lines as the list above, so those alone cannot tell the two kinds
    // apart. The CRLF line ends must not hide the kind either.
    EXPECT_EQ(fileKind({"SHAPES0.txt", "SheetLength: 1\r\nSheetWidth: 1\r\nx\r\nPart\r\n"}),
              FileKind::PartFile);
    // Shares its extension with the part file before it, so for `.txt` the extension does not
    // settle the kind.
    EXPECT_EQ(fileKind({"readme.txt", "nothing here\n"}), FileKind::Unknown);
}

}  // namespace
}  // namespace sheetnest::web
