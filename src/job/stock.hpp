// The sheets a job may use, in the order they are used: the job's own sheet once (the default),
// several of it, as many as the parts need, or a list of sheets of their own sizes (remnants).
#pragma once

#include <cstdint>
#include <vector>

namespace sheetnest {

struct StockSheet {
    double length = 0.0;
    double width = 0.0;
    std::int32_t count = 1;  // how many of this size; kAsNeeded for as many as the parts need
};

inline constexpr std::int32_t kAsNeeded = -1;

struct Stock {
    std::vector<StockSheet> sheets;  // used from the first to the last

    // The number of sheets in all; kAsNeeded when a size has no bound.
    std::int64_t total() const {
        std::int64_t n = 0;
        for (const StockSheet& s : sheets) {
            if (s.count == kAsNeeded) return kAsNeeded;
            n += s.count;
        }
        return n;
    }
    // True for the job's one sheet and nothing else: the default.
    bool isOneSheetOf(double length, double width) const {
        return sheets.size() == 1 && sheets[0].count == 1 && sheets[0].length == length &&
               sheets[0].width == width;
    }
};

}  // namespace sheetnest
