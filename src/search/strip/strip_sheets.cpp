#include "search/strip/strip_sheets.hpp"

#include <algorithm>

#include "placement/sheet_sequence.hpp"

namespace sheetnest {

LastSheet lastSheetOf(const Job& job, const Stock& stock, const PartOrder& order) {
    LastSheet last;
    SheetSequenceEvaluator(job, stock).evaluate(order, &last.sequence);
    const PlacementRecord& sequence = last.sequence;
    last.placedArea = sequence.result.placedArea;
    // The record lists the parts in the job's list order, where each part's number is its place.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < sequence.parts.size(); ++i) {
        const PlacedPart& p = sequence.parts[i];
        if (p.partNo != static_cast<std::int32_t>(i)) return last;  // not expected: no items
        if (!p.placed) continue;
        if (p.sheet > last.sheet) {
            last.sheet = p.sheet;
            positions.clear();
        }
        if (p.sheet == last.sheet) positions.push_back(i);
    }
    if (last.sheet < 0) return last;
    for (std::int32_t s = 0; s < last.sheet; ++s)
        last.fullArea += sequence.sheets[s].length * sequence.sheets[s].width;
    const SheetRecord& sheet = sequence.sheets[static_cast<std::size_t>(last.sheet)];
    last.strip = stripJobOf(job, positions, sheet.length, sheet.width);
    if (last.strip.part.size() == positions.size())
        last.start = layoutOfRecord(job, last.strip, sequence, last.sheet);
    // Without a start from the sequence the search could lay the parts out longer than the
    // sequence did: nothing to shorten.
    if (last.start.items.empty()) {
        last.strip.problem.items.clear();
        last.strip.part.clear();
    }
    return last;
}

PlacementRecord withLastSheet(const Job& job, const LastSheet& last, const StripLayout& layout) {
    const StripJob& strip = last.strip;
    if (strip.part.empty() || layout.items.size() != strip.part.size()) return last.sequence;
    PlacementRecord record = last.sequence;
    double used = 0.0;
    for (std::size_t k = 0; k < strip.part.size(); ++k) {
        const std::size_t position = strip.part[k];
        PlacedPart placed = stripPlacedPart(job, strip, position, layout.items[k], last.sheet);
        if (!placed.placed) return last.sequence;
        used = std::max(used, placed.outline.xMax);
        record.parts[position] = std::move(placed);
    }
    if (!(used < last.sequence.usedLength)) return last.sequence;
    SheetRecord& sheet = record.sheets[static_cast<std::size_t>(last.sheet)];
    sheet.usedLength = used;
    sheet.efficiency = sheet.placedArea / (used * sheet.width);
    record.usedLength = used;
    record.result.efficiency = last.efficiencyAt(used);
    return record;
}

}  // namespace sheetnest
