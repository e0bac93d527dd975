#include "search/strip/strip_sheets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "placement/sheet_order.hpp"
#include "search/strip/strip_check.hpp"
#include "search/strip/strip_geometry.hpp"
#include "search/strip/strip_job.hpp"

namespace sheetnest {

namespace {

// The placed extent's x range of item k.
void extentX(const StripShape& shape, const StripPlacement& p, double& x0, double& x1) {
    const std::vector<Point>& loop = shape.extent.empty() ? shape.outline : shape.extent;
    x0 = std::numeric_limits<double>::max();
    x1 = std::numeric_limits<double>::lowest();
    for (const Point& q : loop) {
        const double x = stripPlace(p, q).x;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
    }
}

}  // namespace

std::int32_t SheetStrip::binOfX(double x) const {
    if (walled) {
        const std::vector<double>& walls = problem.walls;
        return static_cast<std::int32_t>(std::upper_bound(walls.begin(), walls.end(), x) -
                                         walls.begin());
    }
    const std::vector<StripBin>& bins = problem.bins;
    std::int32_t k = 0;
    while (k + 1 < static_cast<std::int32_t>(bins.size()) &&
           x >= 0.5 * (bins[k].x0 + bins[k].length + bins[k + 1].x0))
        ++k;
    return k;
}

double SheetStrip::sheetStart(std::int32_t k) const {
    if (walled) return k == 0 ? 0.0 : problem.walls[static_cast<std::size_t>(k) - 1];
    return problem.bins[static_cast<std::size_t>(k)].x0;
}

bool stockOfOneWidth(const Stock& stock, double margin) {
    double width = 0.0;
    for (const StockSheet& s : stock.sheets) {
        if (!(s.length > 2 * margin) || !(s.width > 2 * margin)) continue;
        if (width > 0 && s.width != width) return false;
        width = s.width;
    }
    return true;
}

SheetStrip::Use SheetStrip::useAt(double length) const {
    Use use;
    if (sheets.empty()) return use;
    // Walled, a strip that ends on a wall fills the sheet before it.
    const std::int32_t at =
        walled ? static_cast<std::int32_t>(
                     std::lower_bound(problem.walls.begin(), problem.walls.end(), length) -
                     problem.walls.begin())
               : binOfX(length);
    const std::int32_t bin = std::min(at, static_cast<std::int32_t>(sheets.size()) - 1);
    double full = 0.0;
    for (std::int32_t k = 0; k < bin; ++k)
        full += sheets[k].length * sheets[k].width;
    const Sheet& last = sheets[bin];
    use.sheets = bin + 1;
    use.lastLength = std::min(length - sheetStart(bin) + margin, last.length);
    const double used = full + use.lastLength * last.width;
    use.efficiency = used > 0 ? itemArea / used : 0.0;
    return use;
}

SheetStrip sheetStripOf(const Job& job, const Stock& stock, bool walled) {
    SheetStrip strip;
    strip.margin = job.margin;
    strip.walled = walled;
    double longest = 0.0, widest = 0.0;
    for (const StockSheet& s : stock.sheets) {
        longest = std::max(longest, s.length);
        widest = std::max(widest, s.width);
    }
    const double m = job.margin;
    std::vector<std::size_t> positions(job.parts.count());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    StripJob all = stripJobOf(job, positions, longest, widest);
    strip.problem.width = all.problem.width;
    // The items: the parts that fit on a sheet in one of their orientations.
    double largest = 0.0;
    for (std::size_t k = 0; k < all.part.size(); ++k) {
        StripShape& shape = all.problem.items[k];
        bool fits = false;
        for (const double a : shape.anglesDeg) {
            const Box2 b = makeFrame(shape, a, {}).bounds;
            for (const StockSheet& s : stock.sheets)
                fits = fits || (b.x1 - b.x0 <= s.length - 2 * m && b.y1 - b.y0 <= s.width - 2 * m);
        }
        if (!fits) continue;
        const ShapeFrame whole = makeFrame(shape);
        largest =
            std::max(largest, std::hypot(whole.box.x1 - whole.box.x0, whole.box.y1 - whole.box.y0));
        strip.itemArea += job.parts[all.part[k]].netArea;
        strip.part.push_back(all.part[k]);
        strip.problem.items.push_back(std::move(shape));
    }
    // The bins: apart by twice the largest item, so that items of two bins never meet. Walled:
    // end to end, a wall where each ends.
    const double gap = walled ? 0.0 : 2.0 * largest + 1.0;
    const auto items = static_cast<std::int32_t>(strip.part.size());
    double x = 0.0;
    for (const StockSheet& s : stock.sheets) {
        // Every sheet that is used holds a part: no size is ever used more often than there are
        // items, however many the stock has.
        const std::int32_t count =
            s.count == kAsNeeded ? std::max(items, 1) : std::min(s.count, std::max(items, 1));
        if (!(s.length > 2 * m) || !(s.width > 2 * m)) continue;
        for (std::int32_t c = 0; c < count; ++c) {
            if (!walled) strip.problem.bins.push_back({x, s.length - 2 * m, s.width - 2 * m});
            strip.sheets.push_back({s.length, s.width});
            x += s.length - 2 * m + gap;
            if (walled) strip.problem.walls.push_back(x);
        }
    }
    if (!walled)
        strip.problem.bins.push_back(
            {x, std::numeric_limits<double>::infinity(), strip.problem.width});
    return strip;
}

PlacementRecord sheetStripRecord(const Job& job, const SheetStrip& strip,
                                 const StripLayout& layout) {
    PlacementRecord record;
    const auto sheetCount = static_cast<std::int32_t>(strip.sheets.size());
    record.sheetLength = sheetCount > 0 ? strip.sheets[0].length : job.sheetLength;
    record.sheetWidth = sheetCount > 0 ? strip.sheets[0].width : job.sheetWidth;
    const auto partCount = static_cast<std::size_t>(job.parts.count());
    std::vector<PlacedPart> parts(partCount);
    std::vector<char> placed(partCount, 0);
    std::vector<SheetRecord> bins(static_cast<std::size_t>(sheetCount));
    for (std::size_t k = 0; k < strip.part.size() && k < layout.items.size(); ++k) {
        double x0 = 0.0, x1 = 0.0;
        extentX(strip.problem.items[k], layout.items[k], x0, x1);
        const std::int32_t bin = strip.binOfX(0.5 * (x0 + x1));
        if (bin >= sheetCount) continue;
        StripJob onSheet;
        onSheet.sheetLength = strip.sheets[bin].length;
        onSheet.sheetWidth = strip.sheets[bin].width;
        onSheet.shift = {strip.margin - strip.sheetStart(bin), strip.margin};
        const std::size_t position = strip.part[k];
        PlacedPart p = stripPlacedPart(job, onSheet, position, layout.items[k], bin);
        if (!p.placed) continue;
        SheetRecord& sheet = bins[static_cast<std::size_t>(bin)];
        sheet.usedLength = std::max(sheet.usedLength, p.outline.xMax);
        sheet.placedArea += job.parts[position].netArea;
        ++sheet.partCount;
        parts[position] = std::move(p);
        placed[position] = 1;
    }
    // The sheets that hold parts, in the order they lie, then in their order for cutting.
    std::vector<std::int32_t> index(static_cast<std::size_t>(sheetCount), -1);
    for (std::int32_t b = 0; b < sheetCount; ++b) {
        SheetRecord sheet = bins[static_cast<std::size_t>(b)];
        if (sheet.partCount == 0) continue;
        sheet.length = strip.sheets[b].length;
        sheet.width = strip.sheets[b].width;
        sheet.efficiency =
            sheet.usedLength > 0 ? sheet.placedArea / (sheet.usedLength * sheet.width) : 0.0;
        index[static_cast<std::size_t>(b)] = static_cast<std::int32_t>(record.sheets.size());
        record.result.placedArea += sheet.placedArea;
        record.sheets.push_back(sheet);
    }
    for (std::size_t position = 0; position < partCount; ++position) {
        if (placed[position]) {
            parts[position].sheet = index[static_cast<std::size_t>(parts[position].sheet)];
        } else {
            parts[position] = waitingPart(job, position);
            ++record.result.unplaced;
        }
        record.parts.push_back(std::move(parts[position]));
    }
    record.result.sheets = static_cast<std::int32_t>(record.sheets.size());
    if (!record.sheets.empty()) {
        orderSheetsForCutting(record);
    } else {
        SheetRecord empty;
        empty.length = record.sheetLength;
        empty.width = record.sheetWidth;
        record.sheets.push_back(empty);
    }
    return record;
}

StripLayout sheetLayoutOfRecord(const Job& job, const SheetStrip& strip,
                                const PlacementRecord& record) {
    if (record.sheets.size() > strip.sheets.size()) return {};
    for (std::size_t k = 0; k < record.sheets.size(); ++k)
        if (record.sheets[k].length != strip.sheets[k].length ||
            record.sheets[k].width != strip.sheets[k].width)
            return {};
    std::map<std::int32_t, const PlacedPart*> byNumber;
    for (const PlacedPart& p : record.parts)
        byNumber.emplace(p.partNo, &p);
    StripLayout layout;
    for (std::size_t k = 0; k < strip.part.size(); ++k) {
        const Part& part = job.parts[strip.part[k]];
        const auto found = byNumber.find(part.partNo);
        if (found == byNumber.end()) return {};
        const PlacedPart& placed = *found->second;
        if (placed.sheet < 0 || placed.sheet >= static_cast<std::int32_t>(record.sheets.size()))
            return {};
        const Point shift{strip.margin - strip.sheetStart(placed.sheet), strip.margin};
        StripPlacement p;
        if (!stripPlacementOf(strip.problem.items[k], part, placed, shift, p)) return {};
        layout.items.push_back(p);
        layout.length = std::max(layout.length, placed.outline.xMax - shift.x);
    }
    return layout;
}

}  // namespace sheetnest
