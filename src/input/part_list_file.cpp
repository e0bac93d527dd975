// The part list file: the sheet header of the part file, then one part drawing per line.
#include <string>

#include "geometry/diagnostics.hpp"
#include "input/line_reader.hpp"
#include "input/shapes_file.hpp"
#include "job/job.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kListLineLimit = 199;  // characters per read, line end included

}  // namespace

PartListFile readPartListFile(const std::string& path) {
    LineReader in(path, kListLineLimit);
    if (!in.isOpen()) fatal(localText("零件列表文件读取失败!"));
    PartListFile file;
    file.header = readSheetHeader(in, "零件列表文件");
    std::string line;
    while (in.read(line)) {
        if (line.starts_with("#FileEnd")) break;
        // The whole line is the drawing's path, handed to the file system as it stands.
        file.drawings.push_back(withoutLineEnd(line));
    }
    return file;
}

LoadedParts partsOf(const PartListFile& file) {
    LoadedParts loaded;
    loaded.sheet = sheetOf(file.header);
    for (const std::string& drawing : file.drawings) {
        Part part;
        part.readDxf(drawing);
        loaded.parts.pushFront(part);
    }
    return loaded;
}

}  // namespace sheetnest
