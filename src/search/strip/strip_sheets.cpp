#include "search/strip/strip_sheets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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
        const std::int32_t count = s.count == kAsNeeded ? std::max(items, 1) : s.count;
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
    // The sheets that hold parts, by runs of one size; within each the fullest first, and in the
    // last run the shortest last.
    std::vector<std::int32_t> order;
    for (std::int32_t b = 0; b < sheetCount; ++b) {
        SheetRecord& sheet = bins[static_cast<std::size_t>(b)];
        sheet.length = strip.sheets[b].length;
        sheet.width = strip.sheets[b].width;
        if (sheet.partCount > 0) order.push_back(b);
    }
    const auto sameSize = [&](std::int32_t a, std::int32_t b) {
        return strip.sheets[a].length == strip.sheets[b].length &&
               strip.sheets[a].width == strip.sheets[b].width;
    };
    for (std::size_t from = 0; from < order.size();) {
        std::size_t to = from + 1;
        while (to < order.size() && sameSize(order[from], order[to]))
            ++to;
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(to);
        std::stable_sort(begin, end, [&](std::int32_t a, std::int32_t b) {
            return bins[a].placedArea > bins[b].placedArea;
        });
        if (to == order.size()) {
            const auto shortest = std::min_element(begin, end, [&](std::int32_t a, std::int32_t b) {
                return bins[a].usedLength < bins[b].usedLength;
            });
            std::rotate(shortest, shortest + 1, end);
        }
        from = to;
    }
    std::vector<std::int32_t> index(static_cast<std::size_t>(sheetCount), -1);
    double full = 0.0;
    for (std::size_t s = 0; s < order.size(); ++s) {
        SheetRecord sheet = bins[static_cast<std::size_t>(order[s])];
        sheet.efficiency =
            sheet.usedLength > 0 ? sheet.placedArea / (sheet.usedLength * sheet.width) : 0.0;
        index[static_cast<std::size_t>(order[s])] = static_cast<std::int32_t>(s);
        record.result.placedArea += sheet.placedArea;
        if (s + 1 < order.size())
            full += sheet.length * sheet.width;
        else
            record.usedLength = sheet.usedLength;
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
    record.result.sheets = static_cast<std::int32_t>(order.size());
    if (!record.sheets.empty()) {
        const double used = full + record.usedLength * record.sheets.back().width;
        record.result.efficiency = used > 0 ? record.result.placedArea / used : 0.0;
    } else {
        SheetRecord empty;
        empty.length = record.sheetLength;
        empty.width = record.sheetWidth;
        record.sheets.push_back(empty);
    }
    return record;
}

}  // namespace sheetnest
