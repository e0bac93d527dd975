#include "job/nest_job.hpp"

#include "geometry/fatal.hpp"

namespace sheetnest {

NestJob::NestJob() {
    sheet.set(sheetLength, sheetWidth, 10.0);
    setSheetBox();
    typeCursors.resize(1);  // name and position are set by load
}

void NestJob::load(const std::string& path, std::int32_t mode, std::int32_t rotations,
                   double step) {
    if (mode == 1) {
        readShapesFile(path);
    } else {
        readPartListFile(path);
    }
    sortPartsByArea();
    if (mode != 1) buildTypesFromNames();

    std::int32_t number = 0;
    for (Part& part : parts)
        part.partNo = number++;

    typeCursors.clear();
    for (const PartType& type : partTypes)
        typeCursors.push_back({type.name, Point(0.0, 0.0)});

    partCount = parts.count();
    setSheetBox();
    for (Part& part : parts)
        part.translate(sheetLength - part.xMin, -part.yMax);
    savedParts.copyReversed(parts);
    rotationCount = rotations;
    placementStep = step;
}

void NestJob::sortPartsByArea() {
    if (parts.count() <= 1) return;
    std::size_t anchor = static_cast<std::size_t>(parts.count()) - 1;
    while (true) {
        std::size_t candidate = anchor;
        for (std::size_t i = 0; i < anchor; ++i) {
            if (parts[i].netArea < parts[candidate].netArea) candidate = i;
        }
        // Either the anchor steps back, or the candidate goes after it and the anchor, now one
        // place further forward, stays the same part: in both cases it ends at anchor - 1.
        if (candidate != anchor) parts.moveAfter(candidate, anchor);
        --anchor;
        if (anchor == 0) return;
    }
}

void NestJob::setSheetBox() {
    sheetBox = {0.0, sheetLength, 0.0, sheetWidth};
    if (sheetLength == 0 || sheetWidth == 0) fatal(localText("包围盒大小为零!"));
}

double NestJob::totalPartArea() const {
    double sum = 0.0;
    for (const Part& part : parts)
        sum += part.netArea;
    return sum;
}

void NestJob::buildTypesFromNames() {
    // Part drawings carry no part blocks: every distinct name becomes one type, numbered in the
    // order in which the names first appear in the sorted part list.
    partTypes.clear();
    for (const Part& part : parts) {
        bool known = false;
        for (const PartType& type : partTypes) {
            if (type.name == part.name) {
                known = true;
                break;
            }
        }
        if (!known) {
            partTypes.push_back({part.name, static_cast<std::int32_t>(partTypes.size())});
        }
    }
}

}  // namespace sheetnest
