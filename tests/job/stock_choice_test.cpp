/*
 * Runs stockChoices over a table of stocks and compares the lists of sheets it returns with lists
 * written out by hand. Each returned stock is flattened to one string by text(), so a case is a
 * vector of strings in the order the choices are expected. The first string is the full stock, and
 * each later one lacks one more of the smallest sizes.
 */
#include "job/stock_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheetnest {
namespace {

// Each entry ends in a space, the last one too, so the expected strings need it as well: {100, 79,
// 2} gives "100x79*2 ". The casts drop fractions, so sizes that differ only after the decimal
// point would read the same here.
std::string text(const Stock& stock) {
    std::string t;
    for (const StockSheet& s : stock.sheets)
        t += std::to_string(static_cast<int>(s.length)) + "x" +
             std::to_string(static_cast<int>(s.width)) + "*" +
             (s.count == kAsNeeded ? std::string("n") : std::to_string(s.count)) + " ";
    return t;
}

TEST(StockChoiceTest, TheStockThenWithoutItsSmallestSizesInTurn) {
    struct Case {
        const char* name;
        std::vector<StockSheet> sheets;
        std::vector<std::string> choices;
    };
    const std::vector<Case> cases = {
        {"one size", {{100, 79, kAsNeeded}}, {"100x79*n "}},
        {"one size in two entries", {{100, 79, 2}, {100, 79, 3}}, {"100x79*2 100x79*3 "}},
        {"remnants between whole sheets",
         {{100, 79, 1}, {30, 79, 3}, {100, 79, 4}},
         {"100x79*1 30x79*3 100x79*4 ", "100x79*1 100x79*4 "}},
        // By area: 60 x 60 (3600) is smaller than 79 x 50 (3950); sizes of equal area go
        // together, and the largest always stays, wherever it stands.
        {"three sizes",
         {{60, 60, 1}, {50, 79, 2}, {79, 50, 1}, {200, 100, kAsNeeded}},
         {"60x60*1 50x79*2 79x50*1 200x100*n ", "50x79*2 79x50*1 200x100*n ", "200x100*n "}},
        {"the largest first", {{200, 100, 1}, {20, 10, 5}}, {"200x100*1 20x10*5 ", "200x100*1 "}},
        // Of ten sizes the seven smallest are left out in turn, no more.
        {"many sizes",
         {{10, 1, 1},
          {20, 1, 1},
          {30, 1, 1},
          {40, 1, 1},
          {50, 1, 1},
          {60, 1, 1},
          {70, 1, 1},
          {80, 1, 1},
          {90, 1, 1},
          {100, 1, 1}},
         {"10x1*1 20x1*1 30x1*1 40x1*1 50x1*1 60x1*1 70x1*1 80x1*1 90x1*1 100x1*1 ",
          "20x1*1 30x1*1 40x1*1 50x1*1 60x1*1 70x1*1 80x1*1 90x1*1 100x1*1 ",
          "30x1*1 40x1*1 50x1*1 60x1*1 70x1*1 80x1*1 90x1*1 100x1*1 ",
          "40x1*1 50x1*1 60x1*1 70x1*1 80x1*1 90x1*1 100x1*1 ",
          "50x1*1 60x1*1 70x1*1 80x1*1 90x1*1 100x1*1 ", "60x1*1 70x1*1 80x1*1 90x1*1 100x1*1 ",
          "70x1*1 80x1*1 90x1*1 100x1*1 ", "80x1*1 90x1*1 100x1*1 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stock stock;
        stock.sheets = c.sheets;
        std::vector<std::string> got;
        for (const Stock& choice : stockChoices(stock))
            got.push_back(text(choice));
        // Comparing whole vectors also checks the number of choices and their order: ten sizes
        // must give eight, the full stock and seven reductions.
        EXPECT_EQ(got, c.choices);
    }
}

}  // namespace
}  // namespace sheetnest
