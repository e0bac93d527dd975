// The part list file: the sheet header of the part file, then one part drawing per line, each
// with an optional number of copies.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "input/decimal.hpp"
#include "input/drawing_parts.hpp"
#include "input/dxf_model.hpp"
#include "input/job_size.hpp"
#include "input/line_reader.hpp"
#include "input/orientation_field.hpp"
#include "input/shapes_file.hpp"
#include "job/job.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kListLineLimit = 199;  // characters per read, line end included
constexpr std::int64_t kMaxListCopies = 1000000;

// A count of copies: decimal digits only.
bool parseCopies(std::string_view text, std::int64_t& copies) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    copies = parseInteger(text).value;
    return true;
}

bool fileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

[[noreturn]] void listError(const LineReader& in, Msg key) {
    fatal(key, {in.path(), in.lineNumber()});
}

// What follows the path: the count, then optionally a tab and the orientation field (or
// "mirror"), then a tab and "mirror".
void parseCountAndOrientations(const LineReader& in, std::string_view rest, ListEntry& entry) {
    const std::size_t tab = rest.find('\t');
    const std::string_view count = trimmed(rest.substr(0, tab));
    if (!count.empty() && !parseCopies(count, entry.copies)) listError(in, Msg::PartListBadCount);
    if (tab == std::string_view::npos) return;
    PartOrientations own;
    std::string_view fields = rest.substr(tab + 1);
    for (int k = 0; !fields.empty(); ++k) {
        const std::size_t next = fields.find('\t');
        const std::string_view field = trimmed(fields.substr(0, next));
        fields = next == std::string_view::npos ? std::string_view() : fields.substr(next + 1);
        if (field == "mirror" || field == "Mirror" || field == "MIRROR") {
            own.mirror = true;
        } else if (k > 0 || own.mirror || !parseOrientationField(field, own)) {
            listError(in, Msg::PartListBadOrientations);
        }
    }
    entry.orientations = std::make_shared<const PartOrientations>(own);
}

// One list line: the path as it stands, or the path, a tab and the count, or the path in double
// quotes and the count after it; a line that names no file as a whole but does so without a
// trailing blank and number takes that number as its count.
ListEntry parseEntry(const LineReader& in, const std::string& line) {
    ListEntry entry;
    const std::size_t tab = line.find('\t');
    if (!line.empty() && line.front() == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == std::string::npos) listError(in, Msg::PartListUnclosedQuote);
        entry.path = line.substr(1, close - 1);
        parseCountAndOrientations(in, std::string_view(line).substr(close + 1), entry);
        return entry;
    }
    if (tab != std::string::npos) {
        entry.path = line.substr(0, tab);
        parseCountAndOrientations(in, std::string_view(line).substr(tab + 1), entry);
        return entry;
    }
    entry.path = line;
    const std::size_t blank = line.find_last_of(' ');
    if (blank != std::string::npos && blank > 0 && !fileExists(line)) {
        std::int64_t copies = 0;
        const std::string head(trimmed(std::string_view(line).substr(0, blank)));
        if (parseCopies(std::string_view(line).substr(blank + 1), copies) && fileExists(head)) {
            entry.path = head;
            entry.copies = copies;
        }
    }
    return entry;
}

}  // namespace

PartListFile readPartListFile(const std::string& path) {
    LineReader in(path, kListLineLimit);
    if (!in.isOpen()) fatal(Msg::PartListUnreadable, {path});
    if (in.wideEncoding() != nullptr) fatal(Msg::PartListWideText, {path, in.wideEncoding()});
    PartListFile file;
    file.path = path;
    file.header = readSheetHeader(in, Msg::FilePartList, Msg::PartListEmpty);
    std::string line;
    std::int64_t total = 0;
    while (in.read(line)) {
        if (line.starts_with("#FileEnd")) break;
        ListEntry entry = parseEntry(in, withoutLineEnd(line));
        entry.line = in.lineNumber();
        if (entry.copies > kMaxListCopies || (total += entry.copies) > kMaxListCopies) {
            listError(in, Msg::PartListTooManyParts);
        }
        if (entry.copies > 0) file.drawings.push_back(std::move(entry));
    }
    if (file.drawings.empty()) warn(Msg::PartListNoDrawings, {path});
    return file;
}

LoadedParts partsOf(const PartListFile& file, const DrawingOptions& options) {
    LoadedParts loaded;
    loaded.sheet = sheetOf(file.header);
    std::int64_t total = 0;
    JobSize size;  // the vertices of all copies are bounded as the part file's are
    for (const ListEntry& entry : file.drawings) {
        // A drawing that cannot be read is told with the list line that names it.
        const std::string failure = drawingReadFailure(entry.path);
        if (!failure.empty()) {
            fatalOnConsole(Msg::DrawingUnreadableInList,
                           {file.path, entry.line, entry.path, failure});
        }
        const std::vector<Part> drawn = readDrawingParts(entry.path, options);
        // A drawing of several parts gives that many parts per copy.
        total += static_cast<std::int64_t>(drawn.size()) * entry.copies;
        if (total > kMaxListCopies) {
            fatal(Msg::PartListTooManyParts, {file.path, entry.line});
        }
        for (const Part& part : drawn) {
            if (size.add(entry.copies, vertexCount(part)) == JobSize::Passed::kVertices) {
                fatal(Msg::PartListTooManyVertices, {file.path, entry.line, entry.path});
            }
        }
        for (std::int64_t c = 0; c < entry.copies; ++c)
            for (const Part& part : drawn) {
                loaded.parts.pushFront(part);
                if (entry.orientations) loaded.parts[0].orientations = entry.orientations;
            }
    }
    return loaded;
}

}  // namespace sheetnest
