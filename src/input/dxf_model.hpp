// A DXF drawing as it is written: the header variables, the block definitions and the entities,
// each entity with its group codes in the order they stand, repeated codes kept. Nothing here
// knows what an entity means; turning entities into parts is the converter's work.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheetnest {

struct DxfGroup {
    std::int32_t code = 0;
    std::string_view value;  // the value line without its line end, in the drawing's text
    std::int64_t line = 0;   // the line of the value in the file
};

struct DxfEntity {
    std::string type;       // "LINE", "LWPOLYLINE", ... as written
    std::int64_t line = 0;  // the line of the type name
    std::vector<DxfGroup> groups;
    // The entities that belong to this one: the VERTEXes of a POLYLINE, the ATTRIBs of an
    // INSERT (up to their SEQEND, which is not kept).
    std::vector<DxfEntity> children;

    // The first group with `code`, or null.
    const DxfGroup* first(std::int32_t code) const;
    // The value of the first group with `code`, or "" when there is none.
    std::string_view text(std::int32_t code) const;
    bool inPaperSpace() const;  // group 67 is 1
};

struct DxfBlock {
    std::string name;
    std::int64_t line = 0;  // the line of its BLOCK
    std::vector<DxfGroup> groups;
    std::vector<DxfEntity> entities;
};

struct DxfDrawing {
    std::string path;
    // The file's text, which the values of the groups are views into (shared by copies).
    std::shared_ptr<const std::string> text;
    // Header variables by name ("$INSUNITS"), each with the groups that follow it.
    std::map<std::string, std::vector<DxfGroup>, std::less<>> header;
    std::map<std::string, DxfBlock, std::less<>> blocks;
    // The entities of the ENTITIES section (and any written outside every section), in order.
    std::vector<DxfEntity> entities;

    // The value of the first group of a header variable, when it has one.
    std::optional<std::string_view> headerValue(std::string_view name) const;
};

// The most groups one drawing may hold; beyond it the drawing is refused (the lines are bounded by
// the file, but a drawing of hundreds of millions of groups would take all memory).
constexpr std::int64_t kMaxDrawingGroups = 50000000;

// Reads the drawing at `path`. A drawing that cannot be read (with the system's reason), a binary
// DXF file, a group code line that is not a number, or a code without its value ends the run with
// a message naming the file and the line.
DxfDrawing readDxfDrawing(const std::string& path);

// Why the drawing at `path` cannot be read: the system's text for the failure ("No such file or
// directory"), or "" when it reads.
std::string drawingReadFailure(const std::string& path);

// The same from text in memory (`path` only names it in messages).
DxfDrawing parseDxfDrawing(const std::string& path, std::string text);

}  // namespace sheetnest
