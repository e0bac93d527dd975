// Reading helpers shared by the part file and the part list file.
#pragma once

#include <string>
#include <vector>

#include "geometry/polygon.hpp"
#include "input/line_reader.hpp"

namespace sheetnest {

class NestJob;

// Reads the vertex lines of one loop section up to the line that is exactly `endKeyword` and
// sets `loop` to them.
void readLoop(LineReader& in, const char* endKeyword, Polygon& loop);

// Reads the three header lines of a part file or a part list file into the job's sheet;
// `fileKind` names the file in messages ("零件数据文件", "零件列表文件").
void readSheetHeader(LineReader& in, NestJob& job, const char* fileKind);

// The number that starts `offset` characters into a header line, 0 when the line is shorter.
double headerNumber(const LineReader& in, const std::string& line, std::size_t offset,
                    const char* fileKind);

// One vertex line: x, one separator character, y.
Point parseVertexLine(const LineReader& in, const std::string& line);

}  // namespace sheetnest
