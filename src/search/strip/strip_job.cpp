/*
 * Converts between a job and the strip search: parts become strip items, and strip layouts become
 * placement records. stripJobOf fixes the two mappings that the later conversions rely on,
 * strip.part from item index to list position and strip.shift from strip to sheet coordinates. For
 * a starting layout, orderLayout runs the grid evaluator and layoutOfRecord reads its record back
 * through stripPlacementOf. For a result, stripRecord goes through the parts in list order, with
 * stripPlacedPart for the items and waitingPart for the rest. recordFeasible needs only a record,
 * neither job nor strip.
 */
#include "search/strip/strip_job.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "placement/layout_evaluator.hpp"
#include "search/strip/strip_check.hpp"
#include "search/strip/strip_geometry.hpp"

namespace sheetnest {

namespace {

std::vector<Point> pointsOf(const Polygon& loop) {
    return loop.points;
}

// The shift is added after the orientation and translation of p, so the loop comes out in sheet
// coordinates, not strip ones.
Polygon placedLoop(const Polygon& loop, const StripPlacement& p, const Point& shift) {
    std::vector<Point> points;
    points.reserve(loop.points.size());
    for (const Point& q : loop.points) {
        const Point at = stripPlace(p, q);
        points.push_back({at.x + shift.x, at.y + shift.y});
    }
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
    // A count of 0 or less still gives the single turn 0. Multiplying before dividing keeps whole
    // results exact: a count of 4 gives 0, 90, 180 and 270.
    const std::int32_t n = std::max<std::int32_t>(1, rotationCount);
    for (std::int32_t k = 0; k < n; ++k)
        angles.push_back(360.0 * k / n);
    return angles;
}

std::vector<double> stripAnglesOf(const Part& part, std::int32_t rotationCount) {
    const PartOrientations* own = part.orientations.get();
    if (own == nullptr) return stripAngles(rotationCount);
    std::vector<double> angles;
    if (own->free) {
        for (double a = 0; a < 360; a += kFreeAngleStep)
            angles.push_back(a);
        // Comparing exactly is enough, as the steps of 5 degrees are whole numbers. A count of 16
        // adds the eight turns 22.5, 67.5 and so on to the 72 steps; a count of 4 adds none.
        for (const double a : stripAngles(rotationCount))
            if (std::find(angles.begin(), angles.end(), a) == angles.end()) angles.push_back(a);
    } else {
        angles = own->anglesDeg.empty() ? stripAngles(rotationCount) : own->anglesDeg;
    }
    if (own->mirror) {
        // The size is taken first because the loop appends to the vector it reads. A plain 90
        // gains the mirrored 450.
        const std::size_t plain = angles.size();
        for (std::size_t k = 0; k < plain; ++k)
            angles.push_back(angles[k] + kMirroredTurn);
    }
    return angles;
}

StripJob stripJobOf(const Job& job) {
    std::vector<std::size_t> positions(job.parts.count());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    return stripJobOf(job, positions, job.sheetLength, job.sheetWidth);
}

StripJob stripJobOf(const Job& job, const std::vector<std::size_t>& positions, double length,
                    double width) {
    StripJob strip;
    strip.sheetLength = length;
    strip.sheetWidth = width;
    strip.shift = {job.margin, job.margin};
    // The margin comes off both sides: a width of 1500 with a margin of 10 leaves 1480.
    strip.problem.width = width - 2.0 * job.margin;
    const std::vector<double> angles = stripAngles(job.rotationCount);
    const bool spaced = job.spacing > 0;
    for (const std::size_t position : positions) {
        const Part& part = job.parts[position];
        // Clearances are indexed by part number, not by list position; a number past their end
        // falls back to the part itself.
        const auto number = static_cast<std::size_t>(part.partNo);
        const Part& region =
            spaced && number < job.clearances.size() ? job.clearances[number] : part;
        StripShape s;
        s.outline = pointsOf(region.outLoop);
        for (const Polygon& hole : region.innerLoops)
            s.holes.push_back(pointsOf(hole));
        // Differing addresses mean the region is a clearance. Otherwise the extent stays empty,
        // which stands for the outline, here the part's own.
        if (&region != &part) s.extent = pointsOf(part.outLoop);
        s.anglesDeg = part.orientations ? stripAnglesOf(part, job.rotationCount) : angles;
        // The same test as the search's own: the turned part's height against the width, in the
        // orientations the item may take.
        bool fits = false;
        for (const double a : s.anglesDeg) {
            // The bounds come from the extent, so a part still fits when only its clearance is
            // wider than the strip. The length is not tested here.
            const Box2 b = makeFrame(s, a, {}).bounds;
            fits = fits || b.y1 - b.y0 <= strip.problem.width;
        }
        // Items and list positions are appended together, so index k means the same part in both
        // vectors.
        if (fits && s.outline.size() >= 3) {
            strip.problem.items.push_back(std::move(s));
            strip.part.push_back(position);
        }
    }
    return strip;
}

// Finds the orientation from the recorded rotation, then solves the translation from one vertex:
// its place on the sheet, less the strip's shift, less the turned vertex. With (110, 60) on the
// sheet, shift (10, 10) and turned vertex (20, 5) the result is (80, 45). On failure out is left
// unchanged.
bool stripPlacementOf(const StripShape& shape, const Part& part, const PlacedPart& placed,
                      Point shift, StripPlacement& out) {
    if (!placed.placed || placed.outline.points.empty() ||
        placed.outline.points.size() != part.outLoop.points.size())
        return false;
    // The orientation as one of the item's, mirrored or not as the part is, the shift by the
    // first vertex (a mirrored loop keeps its vertex order).
    double turned = std::fmod(placed.rotation, 360.0);
    // fmod keeps the sign of its first argument, so a rotation of -90 becomes 270 here.
    if (turned < 0) turned += 360.0;
    const std::vector<double>& angles = shape.anglesDeg;
    const bool mirrored = placed.mirrored;
    // Angles are compared around the circle, within 3.6e-7 degrees: 359.9999999 matches 0. The
    // mirror flag must agree too, since 90 and 450 share the turn 90.
    const auto same = [turned, mirrored](double a) {
        const double d = std::fabs(turnOf(a) - turned);
        return isMirroredTurn(a) == mirrored && std::min(d, 360.0 - d) <= 1e-9 * 360.0;
    };
    const auto at = std::find_if(angles.begin(), angles.end(), same);
    if (at == angles.end()) return false;
    // The item's listed angle is used, not the recorded rotation, so the placement is exactly in
    // one of the item's orientations.
    const StripPlacement turn{*at, 0.0, 0.0};
    const Point from = stripPlace(turn, part.outLoop.points[0]);
    const Point& to = placed.outline.points[0];
    out = {turn.angleDeg, to.x - shift.x - from.x, to.y - shift.y - from.y};
    return true;
}

StripLayout layoutOfRecord(const Job& job, const StripJob& strip, const PlacementRecord& record,
                           std::int32_t sheet) {
    StripLayout layout;
    std::map<std::int32_t, const PlacedPart*> byNumber;
    // emplace keeps the first entry if a part number occurs twice.
    for (const PlacedPart& p : record.parts)
        byNumber.emplace(p.partNo, &p);
    for (std::size_t k = 0; k < strip.part.size(); ++k) {
        const std::size_t position = strip.part[k];
        const Part& part = job.parts[position];
        const auto found = byNumber.find(part.partNo);
        // Layout items are matched to strip items by index, so a missing part voids the whole
        // layout; skipping it would pair the later placements with the wrong shapes.
        if (found == byNumber.end()) return {};
        const PlacedPart& placed = *found->second;
        StripPlacement p;
        if (placed.sheet != sheet ||
            !stripPlacementOf(strip.problem.items[k], part, placed, strip.shift, p))
            return {};
        layout.items.push_back(p);
        // The length is a strip coordinate: an outline reaching 510 on the sheet with a shift of
        // 10 counts as 500.
        layout.length = std::max(layout.length, placed.outline.xMax - strip.shift.x);
    }
    return layout;
}

StripLayout orderLayout(const Job& job, const StripJob& strip, PlacementRecord* record,
                        std::function<bool()> giveUp, bool* finished) {
    if (finished) *finished = true;
    const bool items = strip.part.size() == static_cast<std::size_t>(job.partCount);
    // A layout has to cover all the parts, so when some part is no item the evaluation is run only
    // for a caller that wants its record. This early return leaves finished true.
    if (!items && !record) return {};
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    PlacementRecord own;
    PlacementRecord& laid = record ? *record : own;
    LayoutEvaluator evaluator(job);
    evaluator.abandon = std::move(giveUp);
    evaluator.evaluate(order, &laid);
    if (evaluator.abandoned()) {
        if (finished) *finished = false;
        // The reset also clears the caller's record, so a partial evaluation cannot be taken for a
        // result.
        laid = PlacementRecord();
        return {};
    }
    if (!items) return {};
    return layoutOfRecord(job, strip, laid, 0);
}

PlacedPart stripPlacedPart(const Job& job, const StripJob& strip, std::size_t position,
                           const StripPlacement& p, std::int32_t sheet) {
    const Part& part = job.parts[position];
    const double tol = 1e-9 * std::max(strip.sheetLength, strip.sheetWidth);
    const double m = job.margin;
    PlacedPart placed;
    placed.partNo = part.partNo;
    placed.type = job.typeOf(part.name);
    placed.name = part.name;
    placed.drawn = part.drawn;
    placed.outline = placedLoop(part.outLoop, p, strip.shift);
    const Box b = placed.outline.box();
    placed.placed = b.xMin >= m - tol && b.yMin >= m - tol &&
                    b.xMax <= strip.sheetLength - m + tol && b.yMax <= strip.sheetWidth - m + tol;
    // A part off the sheet comes back with its outline but without holes, transform or moved
    // label, so callers have to look at placed first.
    if (!placed.placed) return placed;
    const auto number = static_cast<std::size_t>(part.partNo);
    const Point shift = number < job.waitingShift.size() ? job.waitingShift[number] : Point{};
    for (const Polygon& hole : part.innerLoops)
        placed.holes.push_back(placedLoop(hole, p, strip.shift));
    // Nested = A (read + waiting shift) + t + strip shift, A = R or R M (stripOrient), so the
    // transform from the part as read adds A (waiting shift) and the strip's shift.
    const Point turned = stripPlace({p.angleDeg, 0.0, 0.0}, shift);
    placed.rotation = turnOf(p.angleDeg);
    placed.mirrored = isMirroredTurn(p.angleDeg);
    // With a waiting shift of (100, 0), a turn of 90, a placement of (30, 40) and a strip shift of
    // (10, 10), the turned shift is (0, 100) and the transform is (40, 150).
    placed.dx = turned.x + p.dx + strip.shift.x;
    placed.dy = turned.y + p.dy + strip.shift.y;
    placed.label = part.nameLabel;
    const Point at = stripPlace(p, {part.nameLabel.x, part.nameLabel.y});
    placed.label.x = at.x + strip.shift.x;
    placed.label.y = at.y + strip.shift.y;
    // Only the turn is added: a mirrored orientation of 450 turns the label by 90.
    placed.label.angle += placed.rotation;
    placed.sheet = sheet;
    return placed;
}

PlacedPart waitingPart(const Job& job, std::size_t position) {
    const Part& part = job.parts[position];
    const auto number = static_cast<std::size_t>(part.partNo);
    const Point shift = number < job.waitingShift.size() ? job.waitingShift[number] : Point{};
    PlacedPart placed;
    placed.partNo = part.partNo;
    placed.type = job.typeOf(part.name);
    placed.name = part.name;
    placed.drawn = part.drawn;
    placed.label = part.nameLabel;
    placed.outline = part.outLoop;
    placed.holes.assign(part.innerLoops.begin(), part.innerLoops.end());
    // The outline already lies at the waiting place; dx and dy record the shift that took it there
    // from the part as read, zero when the job lists none.
    placed.dx = shift.x;
    placed.dy = shift.y;
    return placed;
}

PlacementRecord stripRecord(const Job& job, const StripJob& strip, const StripLayout& layout) {
    PlacementRecord record;
    record.sheetLength = job.sheetLength;
    record.sheetWidth = job.sheetWidth;
    std::vector<const StripPlacement*> placementOf(static_cast<std::size_t>(job.parts.count()));
    // Bounding k by both sizes lets a short or empty layout through: parts without a placement
    // keep a null pointer and are left waiting.
    for (std::size_t k = 0; k < strip.part.size() && k < layout.items.size(); ++k)
        placementOf[strip.part[k]] = &layout.items[k];
    for (std::size_t position = 0; position < placementOf.size(); ++position) {
        const Part& part = job.parts[position];
        const StripPlacement* item = placementOf[position];
        PlacedPart placed;
        if (item != nullptr) placed = stripPlacedPart(job, strip, position, *item, 0);
        if (placed.placed) {
            record.usedLength = std::max(record.usedLength, placed.outline.xMax);
            record.result.placedArea += part.netArea;
        } else {
            placed = waitingPart(job, position);
            ++record.result.unplaced;
        }
        record.parts.push_back(std::move(placed));
    }
    // The used length is measured from the sheet's edge, margin included, and is 0 when nothing is
    // placed. An area of 1500000 on 2000 x 1500 gives 0.5.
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
    // The sheet is listed even when it is empty, though the result then counts 0 sheets.
    record.sheets.push_back(sheet);
    record.result.sheets = sheet.partCount > 0 ? 1 : 0;
    return record;
}

// Groups the placed parts by sheet, then tests bounds and pairs within each group, stopping at the
// first fault. It takes the outlines as recorded and the full sheet, so margin and spacing play no
// part.
bool recordFeasible(const PlacementRecord& record, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // The placed parts by sheet; those of no listed sheet on one of the record's size.
    std::map<std::int32_t, std::vector<std::size_t>> bySheet;
    for (std::size_t i = 0; i < record.parts.size(); ++i) {
        const PlacedPart& part = record.parts[i];
        if (!part.placed) continue;
        if (part.outline.points.size() < 3)
            return fail("part " + std::to_string(part.partNo) + " has no outline");
        const bool listed =
            part.sheet >= 0 && static_cast<std::size_t>(part.sheet) < record.sheets.size();
        // With two sheets listed, a part on sheet 2 goes to group -1, since sheets count from 0.
        bySheet[listed ? part.sheet : -1].push_back(i);
    }
    for (const auto& [sheet, index] : bySheet) {
        const bool listed = sheet >= 0;
        const double length = listed ? record.sheets[sheet].length : record.sheetLength;
        const double width = listed ? record.sheets[sheet].width : record.sheetWidth;
        const std::string where = listed ? " on sheet " + std::to_string(sheet + 1) : "";
        const double tol = 1e-9 * std::max(length, width);
        // The sheet's parts as the items of one problem, for the scale of the search's tests.
        StripProblem placed;
        placed.width = width;
        for (const std::size_t i : index)
            placed.items.push_back(shapeOf(record.parts[i]));
        const double shrink = 2.0 * touchShrink(problemScale(placed));
        std::vector<ShapeFrame> frames;
        std::int32_t maxVertices = 0;
        for (std::size_t k = 0; k < placed.items.size(); ++k) {
            const PlacedPart& part = record.parts[index[k]];
            frames.push_back(makeFrame(placed.items[k], 0.0, {}, shrink));
            const Box2& b = frames.back().box;
            // A NaN would pass the comparisons, hence the test for finite values. The box is that
            // of the unshrunk shape, so the shrink does not loosen the sheet limits.
            if (!std::isfinite(b.x0 + b.x1 + b.y0 + b.y1) || b.x0 < -tol || b.y0 < -tol ||
                b.x1 > length + tol || b.y1 > width + tol)
                return fail("part " + std::to_string(part.partNo) + " leaves the sheet" + where);
            maxVertices = std::max(maxVertices, frames.back().count());
        }
        CollisionScratch scratch;
        scratch.reserve(maxVertices);
        // The outlines are already in sheet coordinates, so both translations are zero. Starting b
        // after a tests each pair once.
        for (std::size_t a = 0; a < frames.size(); ++a)
            for (std::size_t b = a + 1; b < frames.size(); ++b)
                if (framesCollide(frames[a], {0.0, 0.0}, frames[b], {0.0, 0.0}, scratch))
                    return fail("parts " + std::to_string(record.parts[index[a]].partNo) + " and " +
                                std::to_string(record.parts[index[b]].partNo) + " overlap" + where);
    }
    return true;
}

}  // namespace sheetnest
