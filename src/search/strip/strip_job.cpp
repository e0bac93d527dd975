#include "search/strip/strip_job.hpp"

#include <algorithm>
#include <cmath>

#include "placement/layout_evaluator.hpp"
#include "search/strip/strip_check.hpp"
#include "search/strip/strip_geometry.hpp"

namespace sheetnest {

namespace {

std::vector<Point> pointsOf(const Polygon& loop) {
    return loop.points;
}

Polygon placedLoop(const Polygon& loop, const StripPlacement& p) {
    std::vector<Point> points;
    points.reserve(loop.points.size());
    for (const Point& q : loop.points)
        points.push_back(stripPlace(p, q));
    Polygon out;
    out.setPoints(static_cast<std::int32_t>(points.size()), points.data());
    return out;
}

StripShape shapeOf(const PlacedPart& part) {
    StripShape shape;
    shape.outline = pointsOf(part.outline);
    for (const Polygon& hole : part.holes)
        shape.holes.push_back(pointsOf(hole));
    return shape;
}

}  // namespace

std::vector<double> stripAngles(std::int32_t rotationCount) {
    std::vector<double> angles;
    const std::int32_t n = std::max<std::int32_t>(1, rotationCount);
    for (std::int32_t k = 0; k < n; ++k)
        angles.push_back(360.0 * k / n);
    return angles;
}

StripJob stripJobOf(const Job& job) {
    StripJob strip;
    strip.problem.width = job.sheetWidth;
    const std::vector<double> angles = stripAngles(job.rotationCount);
    std::size_t position = 0;
    for (const Part& part : job.parts) {
        StripShape s;
        s.outline = pointsOf(part.outLoop);
        for (const Polygon& hole : part.innerLoops)
            s.holes.push_back(pointsOf(hole));
        s.anglesDeg = angles;
        // The same test as the search's own: the turned outline's height against the width.
        bool fits = false;
        for (const double a : angles) {
            const Box2 b = makeFrame(s, a, {}).box;
            fits = fits || b.y1 - b.y0 <= job.sheetWidth;
        }
        if (fits && s.outline.size() >= 3) {
            strip.problem.items.push_back(std::move(s));
            strip.part.push_back(position);
        }
        ++position;
    }
    return strip;
}

StripLayout orderLayout(const Job& job, const StripJob& strip) {
    StripLayout layout;
    if (strip.part.size() != static_cast<std::size_t>(job.partCount)) return layout;
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    PlacementRecord record;
    LayoutEvaluator(job).evaluate(order, &record);
    const std::int32_t n = std::max<std::int32_t>(1, job.rotationCount);
    const std::vector<double> angles = stripAngles(n);
    for (const std::size_t position : strip.part) {
        const Part& part = job.parts[position];
        const PlacedPart* placed = nullptr;
        for (const PlacedPart& p : record.parts)
            if (p.partNo == part.partNo) placed = &p;
        if (placed == nullptr || !placed->placed || placed->outline.points.empty()) return {};
        // The turn as one of the orientations, the shift by the first vertex.
        auto k = static_cast<std::int32_t>(std::lround(placed->rotation * n / 360.0)) % n;
        if (k < 0) k += n;
        const StripPlacement turn{angles[static_cast<std::size_t>(k)], 0.0, 0.0};
        const Point from = stripPlace(turn, part.outLoop.points[0]);
        const Point& to = placed->outline.points[0];
        layout.items.push_back({turn.angleDeg, to.x - from.x, to.y - from.y});
        layout.length = std::max(layout.length, placed->outline.xMax);
    }
    return layout;
}

PlacementRecord stripRecord(const Job& job, const StripJob& strip, const StripLayout& layout) {
    PlacementRecord record;
    record.sheetLength = job.sheetLength;
    record.sheetWidth = job.sheetWidth;
    const double tol = 1e-9 * std::max(job.sheetLength, job.sheetWidth);
    std::vector<const StripPlacement*> placementOf(static_cast<std::size_t>(job.parts.count()));
    for (std::size_t k = 0; k < strip.part.size() && k < layout.items.size(); ++k)
        placementOf[strip.part[k]] = &layout.items[k];
    std::size_t position = 0;
    for (const Part& part : job.parts) {
        const StripPlacement* item = placementOf[position++];
        const StripPlacement p = item ? *item : StripPlacement{};
        PlacedPart placed;
        placed.partNo = part.partNo;
        placed.type = job.typeOf(part.name);
        placed.name = part.name;
        placed.outline = placedLoop(part.outLoop, p);
        const Box b = placed.outline.box();
        placed.placed = item != nullptr && b.xMin >= -tol && b.yMin >= -tol &&
                        b.xMax <= job.sheetLength + tol && b.yMax <= job.sheetWidth + tol;
        const auto number = static_cast<std::size_t>(part.partNo);
        const Point shift = number < job.waitingShift.size() ? job.waitingShift[number] : Point{};
        placed.label = part.nameLabel;
        if (placed.placed) {
            for (const Polygon& hole : part.innerLoops)
                placed.holes.push_back(placedLoop(hole, p));
            // Nested = R (read + shift) + t, so the transform from the part as read adds R shift.
            const Point turned = stripPlace({p.angleDeg, 0.0, 0.0}, shift);
            placed.rotation = p.angleDeg;
            placed.dx = turned.x + p.dx;
            placed.dy = turned.y + p.dy;
            const Point at = stripPlace(p, {part.nameLabel.x, part.nameLabel.y});
            placed.label.x = at.x;
            placed.label.y = at.y;
            placed.label.angle += p.angleDeg;
            placed.sheet = 0;
            record.usedLength = std::max(record.usedLength, b.xMax);
            record.result.placedArea += part.netArea;
        } else {
            placed.outline = part.outLoop;
            placed.holes.assign(part.innerLoops.begin(), part.innerLoops.end());
            placed.dx = shift.x;
            placed.dy = shift.y;
            ++record.result.unplaced;
        }
        record.parts.push_back(std::move(placed));
    }
    if (record.usedLength > 0)
        record.result.efficiency =
            record.result.placedArea / (record.usedLength * record.sheetWidth);
    // One sheet, the job's.
    SheetRecord sheet;
    sheet.length = record.sheetLength;
    sheet.width = record.sheetWidth;
    sheet.usedLength = record.usedLength;
    sheet.placedArea = record.result.placedArea;
    sheet.efficiency = record.result.efficiency;
    for (const PlacedPart& p : record.parts)
        sheet.partCount += p.placed ? 1 : 0;
    record.sheets.push_back(sheet);
    record.result.sheets = sheet.partCount > 0 ? 1 : 0;
    return record;
}

bool recordFeasible(const PlacementRecord& record, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const double tol = 1e-9 * std::max(record.sheetLength, record.sheetWidth);
    // The placed parts as the items of one problem, for the scale of the search's tests.
    StripProblem placed;
    placed.width = record.sheetWidth;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < record.parts.size(); ++i) {
        const PlacedPart& part = record.parts[i];
        if (!part.placed) continue;
        if (part.outline.points.size() < 3)
            return fail("part " + std::to_string(part.partNo) + " has no outline");
        placed.items.push_back(shapeOf(part));
        index.push_back(i);
    }
    const double shrink = 2.0 * touchShrink(problemScale(placed));
    std::vector<ShapeFrame> frames;
    std::int32_t maxVertices = 0;
    for (std::size_t k = 0; k < placed.items.size(); ++k) {
        const PlacedPart& part = record.parts[index[k]];
        frames.push_back(makeFrame(placed.items[k], 0.0, {}, shrink));
        const Box2& b = frames.back().box;
        if (!std::isfinite(b.x0 + b.x1 + b.y0 + b.y1) || b.x0 < -tol || b.y0 < -tol ||
            b.x1 > record.sheetLength + tol || b.y1 > record.sheetWidth + tol)
            return fail("part " + std::to_string(part.partNo) + " leaves the sheet");
        maxVertices = std::max(maxVertices, frames.back().count());
    }
    CollisionScratch scratch;
    scratch.reserve(maxVertices);
    for (std::size_t a = 0; a < frames.size(); ++a)
        for (std::size_t b = a + 1; b < frames.size(); ++b)
            if (framesCollide(frames[a], {0.0, 0.0}, frames[b], {0.0, 0.0}, scratch))
                return fail("parts " + std::to_string(record.parts[index[a]].partNo) + " and " +
                            std::to_string(record.parts[index[b]].partNo) + " overlap");
    return true;
}

}  // namespace sheetnest
