#include "input/dxf_model.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "geometry/diagnostics.hpp"
#include "input/decimal.hpp"
#include "input/line_reader.hpp"

namespace sheetnest {

namespace {

[[noreturn]] void modelError(const std::string& path, std::int64_t line, Msg key) {
    fatal(key, {path, line});
}

// Splits the text into lines: "\n" ends a line, a "\r" before it is dropped.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        if (at_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at_ = end + 1;
        ++number_;
        return true;
    }
    std::int64_t number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::int64_t number_ = 0;
};

// A group code: an integer alone on its line (blanks around it allowed).
bool parseCode(std::string_view line, std::int32_t& code) {
    const std::string_view t = trimmed(line);
    if (t.empty() || t.size() > 6) return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    std::int32_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    code = t[0] == '-' ? -v : v;
    return true;
}

enum class Section { kNone, kHeader, kBlocks, kEntities, kOther };

// Where the entities being read go, and which of them may take VERTEXes or ATTRIBs.
struct Container {
    std::vector<DxfEntity>* entities = nullptr;
    std::size_t owner = static_cast<std::size_t>(-1);  // the open POLYLINE or INSERT
};

}  // namespace

const DxfGroup* DxfEntity::first(std::int32_t code) const {
    for (const DxfGroup& g : groups)
        if (g.code == code) return &g;
    return nullptr;
}

std::string_view DxfEntity::text(std::int32_t code) const {
    const DxfGroup* g = first(code);
    return g == nullptr ? std::string_view() : std::string_view(g->value);
}

bool DxfEntity::inPaperSpace() const {
    const DxfGroup* g = first(67);
    return g != nullptr && parseInteger(g->value).value == 1;
}

std::optional<std::string_view> DxfDrawing::headerValue(std::string_view name) const {
    const auto found = header.find(name);
    if (found == header.end() || found->second.empty()) return std::nullopt;
    return std::string_view(found->second.front().value);
}

DxfDrawing parseDxfDrawing(const std::string& path, std::string content) {
    DxfDrawing d;
    d.path = path;
    d.text = std::make_shared<const std::string>(std::move(content));
    std::string_view text = *d.text;
    if (text.size() >= 2 &&
        ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff'))) {
        fatal(Msg::DrawingUtf16, {path});
    }
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    // A binary DXF file opens with the line "AutoCAD Binary DXF" (then CR LF, SUB and NUL); no
    // drawing of group code lines can begin so.
    if (text.starts_with("AutoCAD Binary DXF")) fatalOnConsole(Msg::DrawingBinary, {path});

    Lines lines(text);
    Section section = Section::kNone;
    bool sectionNamePending = false;
    std::string headerVariable;
    DxfBlock* block = nullptr;  // the block being read
    bool inBlockHead = false;   // its BLOCK's own groups are being read
    Container top{&d.entities};
    Container inBlock;
    DxfEntity* entity = nullptr;  // the entity whose groups are being read
    std::int64_t groups = 0;

    std::string_view codeLine;
    std::string_view valueLine;
    while (lines.next(codeLine)) {
        const std::int64_t codeAt = lines.number();
        std::int32_t code = 0;
        if (!parseCode(codeLine, code)) {
            // Blank lines after the last group (an editor's final line end) are no group.
            if (trimmed(codeLine).empty()) {
                std::string_view rest;
                bool onlyBlank = true;
                while (onlyBlank && lines.next(rest))
                    onlyBlank = trimmed(rest).empty();
                if (onlyBlank) break;
            }
            modelError(path, codeAt, Msg::DrawingGroupCodeExpected);
        }
        if (!lines.next(valueLine)) modelError(path, codeAt, Msg::DrawingGroupWithoutValue);
        if (++groups > kMaxDrawingGroups) modelError(path, codeAt, Msg::DrawingTooManyGroups);
        DxfGroup group{code, valueLine, lines.number()};

        if (code != 0) {
            if (sectionNamePending && code == 2) {
                const std::string_view name = trimmed(group.value);
                section = name == "HEADER"     ? Section::kHeader
                          : name == "BLOCKS"   ? Section::kBlocks
                          : name == "ENTITIES" ? Section::kEntities
                                               : Section::kOther;
                sectionNamePending = false;
                continue;
            }
            sectionNamePending = false;
            if (section == Section::kHeader) {
                if (code == 9) {
                    headerVariable = trimmed(group.value);
                    d.header[headerVariable];
                } else if (!headerVariable.empty()) {
                    d.header[headerVariable].push_back(std::move(group));
                }
            } else if (inBlockHead && block != nullptr) {
                block->groups.push_back(std::move(group));
            } else if (entity != nullptr) {
                entity->groups.push_back(std::move(group));
            }
            continue;
        }

        // Group 0 starts a new structure or entity.
        const std::string_view name = trimmed(group.value);
        entity = nullptr;
        inBlockHead = false;
        sectionNamePending = false;
        if (name == "EOF") break;
        if (name == "SECTION") {
            section = Section::kOther;
            sectionNamePending = true;
            block = nullptr;
            continue;
        }
        if (name == "ENDSEC") {
            section = Section::kNone;
            block = nullptr;
            continue;
        }
        if (section == Section::kHeader || section == Section::kOther) continue;
        if (section == Section::kBlocks) {
            if (name == "BLOCK") {
                // Its name is known only after its groups: keep it aside until ENDBLK.
                d.blocks.erase("");
                block = &d.blocks[""];
                block->line = lines.number();
                inBlockHead = true;
                inBlock = Container{&block->entities};
                continue;
            }
            if (name == "ENDBLK") {
                if (block != nullptr) {
                    std::string blockName;
                    for (const DxfGroup& g : block->groups)
                        if (g.code == 2) {
                            blockName = std::string(trimmed(g.value));
                            break;
                        }
                    DxfBlock finished = std::move(*block);
                    d.blocks.erase("");
                    finished.name = blockName;
                    // A later definition of the same name replaces an earlier one.
                    if (!blockName.empty()) d.blocks[blockName] = std::move(finished);
                }
                block = nullptr;
                continue;
            }
            if (block == nullptr) continue;
        }
        Container& into = section == Section::kBlocks ? inBlock : top;
        if (name == "SEQEND") {
            into.owner = static_cast<std::size_t>(-1);
            continue;
        }
        if ((name == "VERTEX" || name == "ATTRIB") && into.owner < into.entities->size()) {
            DxfEntity& owner = (*into.entities)[into.owner];
            owner.children.push_back({std::string(name), lines.number(), {}, {}});
            entity = &owner.children.back();
            continue;
        }
        into.entities->push_back({std::string(name), lines.number(), {}, {}});
        entity = &into.entities->back();
        into.owner = name == "POLYLINE" || name == "INSERT" ? into.entities->size() - 1
                                                            : static_cast<std::size_t>(-1);
    }
    d.blocks.erase("");
    return d;
}

namespace {

// Reads the file at `path` into `text` (all of it, or with `probe` only its first bytes, enough to
// know that it reads). Returns 0, or the errno of the failure (-1 when the system named none).
int readFile(const std::string& path, std::string& text, bool probe) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno != 0 ? errno : -1;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, probe ? 1 : sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (probe) break;
    }
    int failure = 0;
    if (std::ferror(file) != 0) failure = errno != 0 ? errno : -1;
    std::fclose(file);
    return failure;
}

std::string failureText(int failure) {
    return failure > 0 ? std::string(std::strerror(failure)) : std::string();
}

}  // namespace

std::string drawingReadFailure(const std::string& path) {
    std::string first;
    const int failure = readFile(path, first, true);
    if (failure == 0) return std::string();
    // A failure the system named no reason for is told as an input/output error.
    const std::string text = failureText(failure);
    return text.empty() ? failureText(EIO) : text;
}

DxfDrawing readDxfDrawing(const std::string& path) {
    std::string text;
    const int failure = readFile(path, text, false);
    if (failure != 0) {
        const std::string reason = failureText(failure);
        if (reason.empty()) fatalOnConsole(Msg::DrawingUnreadable, {path});
        fatalOnConsole(Msg::DrawingUnreadableReason, {path, reason});
    }
    // A UTF-8 byte order mark is passed over; UTF-16 or UTF-32 text is refused by name.
    const TextStart start = textStartOf(std::string_view(text).substr(0, 4));
    if (start.wideEncoding != nullptr) {
        fatalOnConsole(Msg::DrawingWideText, {path, start.wideEncoding});
    }
    text.erase(0, start.markBytes);
    return parseDxfDrawing(path, std::move(text));
}

}  // namespace sheetnest
