/*
 * The new order is worked out as a permutation of sheet numbers, and the records move only once it
 * is final. Neighbouring sheets of equal size are sorted run by run; then the sheets are rebuilt,
 * the parts follow through the inverse permutation, and the totals are taken from the new last
 * sheet.
 */
#include "placement/sheet_order.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sheetnest {

void orderSheetsForCutting(PlacementRecord& record) {
    std::vector<SheetRecord>& sheets = record.sheets;
    const auto count = static_cast<std::int32_t>(sheets.size());
    if (count == 0) return;
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t s = 0; s < count; ++s)
        order[static_cast<std::size_t>(s)] = s;
    const auto sameSize = [&](std::int32_t a, std::int32_t b) {
        return sheets[a].length == sheets[b].length && sheets[a].width == sheets[b].width;
    };
    for (std::size_t from = 0; from < order.size();) {
        std::size_t to = from + 1;
        while (to < order.size() && sameSize(order[from], order[to]))
            ++to;
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(to);
        // Stable, so equally full sheets keep the order they came in.
        std::stable_sort(begin, end, [&](std::int32_t a, std::int32_t b) {
            return sheets[a].placedArea > sheets[b].placedArea;
        });
        if (to == order.size()) {
            // The last of the shortest: with the fullest first, the emptiest of equal lengths.
            auto shortest = begin;
            for (auto it = begin; it != end; ++it)
                if (sheets[*it].usedLength <= sheets[*shortest].usedLength) shortest = it;
            // The sheets behind it move up one place and so stay fullest first: used lengths 6,
            // 10, 9 become 10, 9, 6.
            std::rotate(shortest, shortest + 1, end);
        }
        from = to;
    }
    std::vector<std::int32_t> index(static_cast<std::size_t>(count), -1);
    std::vector<SheetRecord> ordered;
    ordered.reserve(sheets.size());
    for (std::size_t s = 0; s < order.size(); ++s) {
        // The inverse of order: with order 2, 0, 1 the old sheet 2 becomes 0, old 0 becomes 1 and
        // old 1 becomes 2.
        index[static_cast<std::size_t>(order[s])] = static_cast<std::int32_t>(s);
        ordered.push_back(sheets[static_cast<std::size_t>(order[s])]);
    }
    sheets = std::move(ordered);
    for (PlacedPart& p : record.parts)
        if (p.placed && p.sheet >= 0 && p.sheet < count)
            p.sheet = index[static_cast<std::size_t>(p.sheet)];
    double full = 0.0;
    for (std::size_t s = 0; s + 1 < sheets.size(); ++s)
        full += sheets[s].length * sheets[s].width;
    record.usedLength = sheets.back().usedLength;
    // One full sheet of 100 x 50 and a last one used to 40 give 5000 + 2000 = 7000; a placed area
    // of 4200 is then 0.6.
    const double used = full + record.usedLength * sheets.back().width;
    record.result.efficiency = used > 0 ? record.result.placedArea / used : 0.0;
}

}  // namespace sheetnest
