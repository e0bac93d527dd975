// Reading helpers shared by the part file and the part list file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/messages.hpp"
#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "input/line_reader.hpp"
#include "job/drawing_options.hpp"
#include "job/job.hpp"

namespace sheetnest {

// The three header lines of a part file or a part list file.
struct SheetHeader {
    double length = 0.0;
    double width = 0.0;
};

// One part block of a part file as the file gives it, with the part it describes already built
// and measured (a block whose part cannot be measured is refused where it stands).
struct PartBlock {
    Part part;
    std::int64_t copies = 1;  // a block without a count keeps the count of the block before
    std::int64_t line = 0;    // where the block starts
};

struct ShapesFile {
    SheetHeader header;
    std::vector<PartBlock> blocks;  // in file order
};

// One drawing line of a part list file.
struct ListEntry {
    std::string path;
    std::int64_t copies = 1;  // after the path, separated by a tab, or after a quoted path
    std::int64_t line = 0;
    // After the count, a tab and the orientation field, then a tab and "mirror"; null without.
    std::shared_ptr<const PartOrientations> orientations;
};

struct PartListFile {
    std::string path;
    SheetHeader header;
    std::vector<ListEntry> drawings;  // in file order; lines with no copies are left out
};

ShapesFile readShapesFile(const std::string& path);
PartListFile readPartListFile(const std::string& path);

// The parts and types the files stand for: every copy of every block, one type per block; the
// parts of the part drawings, their types made from their names.
LoadedParts partsOf(const ShapesFile& file);
LoadedParts partsOf(const PartListFile& file, const DrawingOptions& options = {});

// Reads the vertex lines of one loop section up to the line that is exactly `endKeyword` and
// sets `loop` to them. A line that is no vertex line, a keyword line of a part block on the way,
// and a loop of fewer than 3 vertices are refused, naming the line.
void readLoop(LineReader& in, const char* endKeyword, Polygon& loop);

// Reads the three header lines of a part file or a part list file and checks the sheet's sizes;
// `fileKind` names the kind of file in messages (Msg::FilePartFile, Msg::FilePartList), and
// `emptyFile` is the message of a file without any line.
SheetHeader readSheetHeader(LineReader& in, Msg fileKind, Msg emptyFile);

// Reads one part block after its "Part" line; `copies` holds the count of the block before.
PartBlock readPartBlock(LineReader& in, std::int64_t copies);

// The sheet a checked header stands for.
Sheet sheetOf(const SheetHeader& header);

// The number that starts `offset` characters into a header line, 0 when the line is shorter.
double headerNumber(const LineReader& in, const std::string& line, std::size_t offset,
                    Msg fileKind);

// One vertex line: x, one separator character, y, then nothing but blanks and the line end.
// False, with `vertex` left alone, when the line is not so; a number too large for a double ends
// the run.
bool parseVertexLine(const LineReader& in, const std::string& line, Point& vertex);

}  // namespace sheetnest
