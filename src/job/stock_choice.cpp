/*
 * Builds the alternative stocks from area thresholds: each threshold gives a copy holding just the
 * sheets of larger area.
 */
#include "job/stock_choice.hpp"

#include <algorithm>

namespace sheetnest {

std::vector<Stock> stockChoices(const Stock& stock) {
    std::vector<Stock> choices{stock};
    std::vector<double> areas;
    for (const StockSheet& s : stock.sheets)
        areas.push_back(s.length * s.width);
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    if (!areas.empty()) areas.pop_back();  // the largest sheets always stay
    if (areas.size() > kMostDroppedSizes) areas.resize(kMostDroppedSizes);
    // Areas 2, 4, 4 and 9 leave the thresholds 2 and 4, so the choices hold {2, 4, 4, 9}, {4, 4,
    // 9} and {9}.
    for (const double below : areas) {
        Stock fewer;
        for (const StockSheet& s : stock.sheets)
            if (s.length * s.width > below) fewer.sheets.push_back(s);
        choices.push_back(std::move(fewer));
    }
    return choices;
}

}  // namespace sheetnest
