// The stock file: the sheets a job may use, one size per line, in the order they are used.
//
//   # length width count
//   3000 1500 2
//   1200  800 1      remnant of an earlier job
//
// Blank lines and lines starting with '#' are passed over; after the three numbers a line may
// carry a comment. Sizes are above 0, counts from 1 to 1,000,000.
#pragma once

#include <string>
#include <string_view>

#include "job/stock.hpp"

namespace sheetnest {

// Reads the stock file at `path`; a bad line ends the run with a message naming the file and
// the line.
Stock readStockFile(const std::string& path);
// The same for text in memory, `name` standing for the file in messages.
Stock parseStock(std::string_view text, const std::string& name);

}  // namespace sheetnest
