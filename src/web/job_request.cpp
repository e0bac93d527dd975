/*
 * Turns uploaded files and a JSON options object into input files on disk and the argument list of
 * the program that reads them. prepareJob does this for a full run and prepareListing for a mere
 * listing of parts. Both check the option keys, sort the files by kind and hold a part list
 * against its drawings before they make the inputs folder. Option values are checked later, as
 * their arguments are built, so a BadRequest can leave files behind; JobStore deletes the folder
 * when either function throws. The helpers share one layout rule: three sheet lines open a list or
 * part file.
 */
#include "web/job_request.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "web/access.hpp"
#include "web/folder_files.hpp"

namespace sheetnest::web {

using nlohmann::json;

namespace {

// Compares from the last character backwards and without regard to case, so "PLATE.DXF" ends with
// ".dxf". The size check has to come first: std::equal reads as many characters of `name` as
// `tail` has.
bool endsWith(const std::string& name, const std::string& tail) {
    if (name.size() < tail.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), name.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// Splits at newlines and drops one carriage return from each line, so files with Windows line ends
// compare equal to plain ones: "a\r\nb" gives "a" and "b". A newline at the very end adds no empty
// line after it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads options[key] as a double between `low` and `high`, both included. The key must be present,
// since at() throws its own exception and not BadRequest for a missing one; callers test with
// contains() first.
double number(const json& options, const char* key, double low, double high) {
    const json& value = options.at(key);
    if (!value.is_number()) throw BadRequest(std::string("\"") + key + "\" must be a number");
    const double v = value.get<double>();
    if (!std::isfinite(v) || v < low || v > high)
        throw BadRequest(std::string("\"") + key + "\" is out of range");
    return v;
}

// Takes the value itself rather than its key, so array elements can be checked too; `key` serves
// the messages only. 3.0 is refused because JSON stores it as a floating number. An unsigned value
// above the range of long long turns negative in the conversion, and the lower bounds in use here,
// 0 and 1, then refuse it.
long long whole(const json& value, const std::string& key, long long low, long long high) {
    if (!value.is_number_integer() && !value.is_number_unsigned())
        throw BadRequest("\"" + key + "\" must be a whole number");
    const long long v = value.get<long long>();
    if (v < low || v > high) throw BadRequest("\"" + key + "\" is out of range");
    return v;
}

// Creates `name` in `folder` with `content`; the name is checked, an existing file or a link is
// never written through.
void writeUpload(const std::string& folder, const UploadedFile& file) {
    const std::string fault = uploadNameFault(file.name);
    if (!fault.empty()) throw BadRequest(fault);
    const std::string path = folder + "/" + file.name;
    // O_EXCL makes the open fail when the name exists already, which is how a second upload of the
    // same name is noticed. O_NOFOLLOW refuses a link as the last part of the path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw BadRequest("the file \"" + file.name + "\" is uploaded twice");
    std::size_t done = 0;
    // write may take fewer bytes than it was given, so the loop goes on from `done`. The size
    // comparison after the close turns an early break into an error. An empty file skips the loop
    // and passes.
    while (done < file.content.size()) {
        const ssize_t n = ::write(fd, file.content.data() + done, file.content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != file.content.size()) throw std::runtime_error("cannot write " + path);
}

// Gives exactly three lines. withSheet puts them in place of the first three lines of an upload,
// and checkPartList skips as many, so a change of the line count here must be made in both.
std::string sheetHeader(double length, double width) {
    return "SheetLength: " + decimalText(length) + "\nSheetWidth: " + decimalText(width) +
           "\nSheetThickness 10\n";
}

// A part list or part file with its sheet lines replaced by the options' sheet.
std::string withSheet(const std::string& content, const json& options) {
    if (!options.contains("sheet")) return content;
    const json& sheet = options["sheet"];
    if (!sheet.is_object() || !sheet.contains("length") || !sheet.contains("width"))
        throw BadRequest("\"sheet\" needs a \"length\" and a \"width\"");
    const double length = number(sheet, "length", 1e-9, 1e12);
    const double width = number(sheet, "width", 1e-9, 1e12);
    std::vector<std::string> lines = linesOf(content);
    std::string out = sheetHeader(length, width);
    for (std::size_t i = 3; i < lines.size(); ++i)
        out += lines[i] + "\n";
    return out;
}

// The limit of nine digits keeps the value at 999999999 or less, so the std::stoll calls that
// follow this test cannot overflow. Signs, blanks and an empty text are no digits.
bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips spaces and tabs at both ends. The result is a view into `text`, so it may not outlive the
// string behind it.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The copies a count field of a part list line gives: 1 when it is empty or no count.
long long listedCopies(std::string_view rest) {
    // Only the text up to the next tab is the count: "3\tsteel" gives 3. Without a tab, find
    // returns npos and substr takes all that is left.
    const std::string_view count = trimmed(rest.substr(0, rest.find('\t')));
    return allDigits(count) ? std::stoll(std::string(count)) : 1;
}

// The drawing a part list line names, as the program's list reader takes it: a name in double
// quotes before the count, the text before a tab, or the line as it stands; a line "NAME COUNT"
// names NAME when NAME is a drawing and the line is not. `copies` is the line's count.
std::string listedDrawing(const std::string& line, const std::set<std::string>& drawings,
                          long long& copies) {
    copies = 1;
    if (!line.empty() && line.front() == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == std::string::npos) return line;  // the program refuses it with its message
        // The count is looked for behind the closing quote: for the line "a b.dxf" 3, with its
        // quotes, the rest is " 3", which gives 3 copies of a b.dxf.
        copies = listedCopies(std::string_view(line).substr(close + 1));
        return line.substr(1, close - 1);
    }
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) {
        // "a.dxf\t0" gives a.dxf with 0 copies. The tab is tried before the blank, so a name with
        // blanks in it stays whole when a tab ends it.
        copies = listedCopies(std::string_view(line).substr(tab + 1));
        return line.substr(0, tab);
    }
    const std::size_t blank = line.find_last_of(' ');
    // Splits at the last blank, and only when digits alone follow it: "a.dxf 12" gives a.dxf with
    // 12 copies, while "part 2.dxf" stays one name because "2.dxf" is no number. A blank at
    // position 0 leaves no name before it and is not split at.
    if (drawings.count(line) == 0 && blank != std::string::npos && blank > 0 &&
        allDigits(std::string_view(line).substr(blank + 1))) {
        copies = std::stoll(line.substr(blank + 1));
        return std::string(trimmed(std::string_view(line).substr(0, blank)));
    }
    return line;
}

// A part list may only name drawings uploaded with it, without folders.
void checkPartList(const UploadedFile& list, const std::vector<const UploadedFile*>& uploaded) {
    std::set<std::string> drawings;
    for (const UploadedFile* drawing : uploaded)
        drawings.insert(drawing->name);
    const std::vector<std::string> lines = linesOf(list.content);
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("#FileEnd")) break;
        const std::string where =
            "the part list \"" + list.name + "\" line " + std::to_string(i + 1);
        // Tested on the whole line before the copies are read, so a path is refused even on a line
        // of 0 copies. Two dots in a row are refused anywhere in the line, also within a name such
        // as "a..b.dxf".
        if (line.find('/') != std::string::npos || line.find('\\') != std::string::npos ||
            line.find("..") != std::string::npos) {
            throw BadRequest(where +
                             " names a drawing in a folder: upload the drawings with the list "
                             "and name them without folders");
        }
        long long copies = 1;
        const std::string drawing = listedDrawing(line, drawings, copies);
        // A line of no copies is passed over, its drawing never read.
        if (copies == 0 || drawings.count(drawing) != 0) continue;
        throw BadRequest(where + " names the drawing \"" + drawing +
                         "\", which is not uploaded: upload it with the list");
    }
}

// Every key of `object` is one of `keys`: a misspelt option is refused, never passed over.
void checkKeys(const json& object, const std::vector<std::string>& keys, const std::string& what) {
    for (const auto& [key, value] : object.items()) {
        (void)value;
        // A key that is found needs nothing more. The list of known keys is put together only for
        // the message about one that is not.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        std::string known;
        for (const std::string& k : keys)
            known += (known.empty() ? "" : ", ") + k;
        throw BadRequest("\"" + key + "\" is no key of " + what + " (they are " + known + ")");
    }
}

// The keys of the options object, and of its "sheet" and "parts" entries.
void checkOptionKeys(const json& options) {
    checkKeys(options,
              {"sheet", "sheets", "stock", "units", "spacing", "margin", "rotations", "search",
               "time", "moves", "seed", "team", "team_groups", "iterations", "neighbours", "step",
               "language", "parts", "arc_tolerance"},
              "the options");
    // Only the keys are looked at here. A "sheet" or "parts" of the wrong type is passed by, and
    // is refused by the functions that read its value.
    if (options.contains("sheet") && options["sheet"].is_object())
        checkKeys(options["sheet"], {"length", "width"}, "\"sheet\"");
    if (options.contains("parts") && options["parts"].is_array()) {
        for (const json& entry : options["parts"]) {
            if (entry.is_object()) checkKeys(entry, {"file", "count"}, "a \"parts\" entry");
        }
    }
}

// The uploads by kind. The pointers lead into the vector given to sortFiles, which must stay alive
// and unchanged as long as this is used. After sortFiles, `partFile` is set only when there is
// neither a list nor a drawing.
struct Sorted {
    std::vector<const UploadedFile*> drawings;
    const UploadedFile* list = nullptr;
    const UploadedFile* partFile = nullptr;
};

// Drawings keep the order of the upload, which is also their order in the list that drawingList
// writes. A part list without drawings passes here; checkPartList then refuses any of its lines
// that asks for at least one copy.
Sorted sortFiles(const std::vector<UploadedFile>& files) {
    if (files.empty())
        throw BadRequest("no files: upload DXF drawings, a part list or a part file");
    Sorted sorted;
    for (const UploadedFile& file : files) {
        switch (fileKind(file)) {
            case FileKind::Drawing:
                sorted.drawings.push_back(&file);
                break;
            case FileKind::PartList:
                if (sorted.list) throw BadRequest("more than one part list");
                sorted.list = &file;
                break;
            case FileKind::PartFile:
                if (sorted.partFile) throw BadRequest("more than one part file");
                sorted.partFile = &file;
                break;
            case FileKind::Unknown:
                throw BadRequest("\"" + file.name +
                                 "\" is no DXF drawing (.dxf), part list or part file");
        }
    }
    // Can only be tested after the loop, as the files may come in any order.
    if (sorted.partFile && (sorted.list || !sorted.drawings.empty()))
        throw BadRequest("a part file comes alone, without drawings or a part list");
    return sorted;
}

// The drawings' list: a copy count for each from the options' "parts", else 1.
std::string drawingList(const Sorted& sorted, const json& options, double length, double width) {
    // Maps a file name to its copies. Only names that "parts" mentions are entered, so a drawing
    // missing from the map is told apart from one with a count of 0.
    std::map<std::string, long long> counts;
    if (options.contains("parts")) {
        if (!options["parts"].is_array()) throw BadRequest("\"parts\" must be a list");
        for (const json& entry : options["parts"]) {
            if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string())
                throw BadRequest("each of \"parts\" needs a \"file\"");
            const std::string file = entry["file"].get<std::string>();
            // The name must match an uploaded drawing exactly, upper and lower case included.
            const bool known = std::any_of(sorted.drawings.begin(), sorted.drawings.end(),
                                           [&](const UploadedFile* d) { return d->name == file; });
            if (!known) throw BadRequest("\"parts\" names \"" + file + "\", which is not uploaded");
            // A count of 0 is allowed and written out as 0. An entry without "count" means one
            // copy. When a file is named twice, the later entry replaces the earlier one: counts 2
            // and then 5 give 5, not 7.
            counts[file] = entry.contains("count") ? whole(entry["count"], "count", 0, 1000000) : 1;
        }
    }
    std::string out = sheetHeader(length, width);
    // Goes through the drawings and not through the map, so each upload gets its line. A drawing
    // a.dxf with a count of 2 becomes "a.dxf\t2".
    for (const UploadedFile* drawing : sorted.drawings) {
        const auto it = counts.find(drawing->name);
        out += drawing->name + "\t" + std::to_string(it == counts.end() ? 1 : it->second) + "\n";
    }
    return out + "#FileEnd\n";
}

// Option and value go in as two separate arguments, so a value with blanks needs no quoting.
void add(std::vector<std::string>& args, const std::string& option, const std::string& value) {
    args.push_back(option);
    args.push_back(value);
}

// The language of the run's messages and report: zh or en.
void languageOption(std::vector<std::string>& args, const json& options) {
    if (!options.contains("language")) return;
    const json& l = options["language"];
    // The type is tested first, since get<std::string>() throws a JSON exception, not BadRequest,
    // on a value that is no string.
    if (!l.is_string() || (l.get<std::string>() != "zh" && l.get<std::string>() != "en"))
        throw BadRequest("\"language\" must be zh or en");
    add(args, "--language", l.get<std::string>());
}

// How the drawings are read: their language, units and arc tolerance, for a job and a listing.
void drawingOptions(std::vector<std::string>& args, const json& options) {
    languageOption(args, options);
    if (options.contains("units")) {
        const json& u = options["units"];
        const std::vector<std::string> units{"mm", "cm", "m", "inch"};
        if (!u.is_string() ||
            std::find(units.begin(), units.end(), u.get<std::string>()) == units.end())
            throw BadRequest("\"units\" must be one of mm, cm, m, inch");
        add(args, "--units", u.get<std::string>());
    }
    if (options.contains("arc_tolerance")) {
        // Above 0, as the command line takes it.
        const double t =
            number(options, "arc_tolerance", std::numeric_limits<double>::lowest(), 1e12);
        // The lower bound given to number() is the most negative double, so zero and negative
        // values get through to this test and its clearer message. A tiny positive tolerance such
        // as 1e-12 is accepted, which the 1e-9 bound used for lengths would refuse.
        if (t <= 0) throw BadRequest("\"arc_tolerance\" must be above 0");
        add(args, "--arc-tolerance", decimalText(t));
    }
}

// The options that every kind of input shares.
void searchOptions(std::vector<std::string>& args, const json& options, const JobLayout& job) {
    drawingOptions(args, options);
    if (options.contains("sheets")) {
        const json& s = options["sheets"];
        // The one string accepted is "auto". Any other string goes on to whole(), which refuses it
        // as no whole number.
        if (s.is_string() && s.get<std::string>() == "auto") {
            add(args, "--sheets", "auto");
        } else {
            add(args, "--sheets", std::to_string(whole(s, "sheets", 1, 1000000)));
        }
    }
    if (options.contains("stock")) {
        const json& stock = options["stock"];
        if (!stock.is_array())
            throw BadRequest("\"stock\" must be a list of [length, width, count]");
        // One line of text for each stock sheet: [2000, 1000, 5] becomes "2000 1000 5".
        std::string text;
        for (const json& row : stock) {
            if (!row.is_array() || row.size() != 3)
                throw BadRequest("each stock sheet is [length, width, count]");
            // number() looks its value up by key, so the first two elements of the row are given
            // names. The names also show up in its error messages.
            const json named{{"length", row[0]}, {"width", row[1]}};
            text += decimalText(number(named, "length", 1e-9, 1e12)) + " " +
                    decimalText(number(named, "width", 1e-9, 1e12)) + " " +
                    std::to_string(whole(row[2], "count", 1, 1000000)) + "\n";
        }
        // An empty "stock" list counts as no stock at all: neither the file nor the argument is
        // made. The file lies beside the inputs folder and not in it, so an upload named stock.txt
        // cannot collide with it.
        if (!text.empty()) {
            if (!writeAtomically(job.folder + "/stock.txt", text))
                throw std::runtime_error("cannot write the stock file");
            add(args, "--stock", job.folder + "/stock.txt");
        }
    }
    if (options.contains("spacing"))
        add(args, "--spacing", decimalText(number(options, "spacing", 0, 1e12)));
    if (options.contains("margin"))
        add(args, "--margin", decimalText(number(options, "margin", 0, 1e12)));
    if (options.contains("rotations"))
        add(args, "--rotations", std::to_string(whole(options["rotations"], "rotations", 1, 360)));
    if (options.contains("step"))
        add(args, "--step", decimalText(number(options, "step", 1e-9, 1e12)));
    if (options.contains("iterations"))
        add(args, "--iterations",
            std::to_string(whole(options["iterations"], "iterations", 0, 100000000)));
    if (options.contains("neighbours"))
        add(args, "--neighbours",
            std::to_string(whole(options["neighbours"], "neighbours", 1, 1000000)));
    // Unlike the other options here, the search is passed on even when the request leaves it out,
    // with "strip" as its value.
    std::string search = "strip";
    if (options.contains("search")) {
        const json& s = options["search"];
        if (!s.is_string() || (s.get<std::string>() != "strip" && s.get<std::string>() != "orders"))
            throw BadRequest("\"search\" must be \"strip\" or \"orders\"");
        search = s.get<std::string>();
    }
    add(args, "--search", search);
    // The smallest time is 0.001, so a request for 0 is refused rather than passed on.
    if (options.contains("time"))
        add(args, "--time", decimalText(number(options, "time", 0.001, 1e7)));
    // The bounds of 2 to the power 60 for moves and 62 for the seed lie within long long, so
    // whole() can compare against them without overflow.
    if (options.contains("moves"))
        add(args, "--moves", std::to_string(whole(options["moves"], "moves", 1, 1LL << 60)));
    if (options.contains("seed"))
        add(args, "--seed", std::to_string(whole(options["seed"], "seed", 0, 1LL << 62)));
    if (options.contains("team"))
        add(args, "--team", std::to_string(whole(options["team"], "team", 1, 1000000)));
    if (options.contains("team_groups"))
        add(args, "--team-groups",
            std::to_string(whole(options["team_groups"], "team_groups", 1, 1000000)));
}

}  // namespace

// std::to_chars without a precision writes the shortest digits that read back as the same double,
// and the fixed format keeps an exponent out: 1e-9 becomes "0.000000001" and 2.5 stays "2.5". It
// does not depend on the locale, so the decimal sign is a point.
std::string decimalText(double value) {
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones need more than 320 places after it. 400 characters hold both.
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, end);
}

// The name decides for drawings, whose content is not looked at. Other files are told apart by
// whole lines in them, so "#FileEnd" with more text behind it does not make a part list.
FileKind fileKind(const UploadedFile& file) {
    if (endsWith(file.name, ".dxf")) return FileKind::Drawing;
    bool list = false, part = false;
    for (const std::string& line : linesOf(file.content)) {
        if (line == "#FileEnd") list = true;
        if (line == "Part" || line == "OutLoop") part = true;
    }
    // The end mark of a list outweighs the part file words: a file with both "#FileEnd" and a line
    // "Part" is a part list.
    if (list) return FileKind::PartList;
    if (part) return FileKind::PartFile;
    return FileKind::Unknown;
}

// Writes the inputs first and appends the search options after them. The checks ahead of
// makeFolders leave nothing on disk when they fail; those after it can, and the caller clears that
// away.
std::vector<std::string> prepareJob(const JobLayout& job, const std::vector<UploadedFile>& files,
                                    const json& options) {
    if (!options.is_object()) throw BadRequest("\"options\" must be a JSON object");
    checkOptionKeys(options);
    const Sorted sorted = sortFiles(files);
    if (sorted.list) checkPartList(*sorted.list, sorted.drawings);
    if (!makeFolders(job.inputs())) throw std::runtime_error("cannot make " + job.inputs());
    std::vector<std::string> args;
    if (sorted.partFile) {
        // The upload is written with its new sheet lines in one go, because writeUpload creates
        // files and cannot replace one.
        writeUpload(job.inputs(),
                    {sorted.partFile->name, withSheet(sorted.partFile->content, options)});
        add(args, "--input", sorted.partFile->name);
    } else {
        for (const UploadedFile* drawing : sorted.drawings)
            writeUpload(job.inputs(), *drawing);
        if (sorted.list) {
            writeUpload(job.inputs(),
                        {sorted.list->name, withSheet(sorted.list->content, options)});
            add(args, "--list", sorted.list->name);
        } else {
            // Bare drawings bring no sheet of their own, so here "sheet" is required, while a list
            // or part file keeps its own sheet when the option is absent. The copies in "parts"
            // are read on this branch only.
            if (!options.contains("sheet") || !options["sheet"].is_object())
                throw BadRequest("drawings need a sheet: \"sheet\": {\"length\": L, \"width\": W}");
            const json& sheet = options["sheet"];
            if (!sheet.contains("length") || !sheet.contains("width"))
                throw BadRequest("\"sheet\" needs a \"length\" and a \"width\"");
            const double length = number(sheet, "length", 1e-9, 1e12);
            const double width = number(sheet, "width", 1e-9, 1e12);
            // The generated list is written to the job's folder, outside inputs, where an upload
            // named parts.lst cannot be in its way. It is therefore passed with its folder, unlike
            // an uploaded list, which goes by its bare name.
            if (!writeAtomically(job.folder + "/parts.lst",
                                 drawingList(sorted, options, length, width)))
                throw std::runtime_error("cannot write the part list");
            add(args, "--list", job.folder + "/parts.lst");
        }
    }
    searchOptions(args, options, job);
    // JobStore finds these files by the same fixed names: result.json and progress.jsonl for its
    // summaries, and the layouts, the SVG and the snapshot for downloads. A name changed here must
    // be changed there too.
    const std::string& f = job.folder;
    add(args, "--dir", f);
    add(args, "--layout", f + "/layout.dxf");
    add(args, "--polyline-layout", f + "/layout-polylines.dxf");
    add(args, "--svg", f + "/layout.svg");
    add(args, "--json", f + "/result.json");
    add(args, "--progress-file", f + "/progress.jsonl");
    add(args, "--snapshot", f + "/snapshot.json");
    add(args, "--encoding", "utf-8");
    args.push_back("--no-progress");
    args.push_back("--quiet");
    return args;
}

// Follows prepareJob up to the inputs, but takes from the options only how drawings are read. The
// other known keys are accepted without a look at their values, and an uploaded list or part file
// is written unchanged, with its own sheet lines.
std::vector<std::string> prepareListing(const std::string& folder,
                                        const std::vector<UploadedFile>& files, const json& options,
                                        const std::string& output) {
    if (!options.is_object()) throw BadRequest("\"options\" must be a JSON object");
    checkOptionKeys(options);
    const Sorted sorted = sortFiles(files);
    if (sorted.list) checkPartList(*sorted.list, sorted.drawings);
    const JobLayout job{folder};
    if (!makeFolders(job.inputs())) throw std::runtime_error("cannot make " + job.inputs());
    std::vector<std::string> args;
    add(args, "--list-parts", output);
    add(args, "--encoding", "utf-8");
    drawingOptions(args, options);
    if (sorted.partFile) {
        writeUpload(job.inputs(), *sorted.partFile);
        add(args, "--input", sorted.partFile->name);
        return args;
    }
    for (const UploadedFile* drawing : sorted.drawings)
        writeUpload(job.inputs(), *drawing);
    if (sorted.list) {
        writeUpload(job.inputs(), *sorted.list);
        add(args, "--list", sorted.list->name);
        return args;
    }
    // The list needs sheet lines to be complete, so a 1000 by 1000 sheet fills them. The empty
    // options object gives each drawing one copy, so a drawing with a count of 0 in the request is
    // still listed.
    if (!writeAtomically(folder + "/parts.lst", drawingList(sorted, json::object(), 1000, 1000)))
        throw std::runtime_error("cannot write the part list");
    add(args, "--list", folder + "/parts.lst");
    return args;
}

}  // namespace sheetnest::web
