// The part list file: the sheet header of the part file, then one part drawing per line.
#include <string>

#include "geometry/fatal.hpp"
#include "input/line_reader.hpp"
#include "input/shapes_file.hpp"
#include "job/nest_job.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kListLineLimit = 199;  // characters per read, line end included

}  // namespace

void NestJob::readPartListFile(const std::string& path) {
    LineReader in(path, kListLineLimit);
    if (!in.isOpen()) fatal(localText("零件列表文件读取失败!"));
    readSheetHeader(in, *this, "零件列表文件");
    std::string line;
    while (in.read(line)) {
        if (line.starts_with("#FileEnd")) break;
        // The whole line is the drawing's path, handed to the file system as it stands.
        Part part;
        part.readDxf(withoutLineEnd(line));
        parts.pushFront(part);
    }
}

}  // namespace sheetnest
