/*
 * Turns stock text into a list of sheet sizes with counts, ending the run at the first bad line.
 * readStockFile loads the whole file and hands it to parseStock, which drops a leading encoding
 * mark and cuts three fields from a line with field(). Both sizes pass through size(), the count
 * is checked in place, and a sheet is added once its values and the running total have passed.
 */
#include "input/stock_file.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "geometry/diagnostics.hpp"
#include "input/decimal.hpp"
#include "input/line_reader.hpp"

namespace sheetnest {

namespace {

constexpr std::int32_t kMostSheets = 1000000;

// Carriage return counts as a blank, so lines ending in CR LF parse like those ending in LF.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The next field of `text` from `at`: its start and end, passing blanks before it.
std::string_view field(std::string_view text, std::size_t& at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const std::size_t start = at;
    while (at < text.size() && !isBlank(text[at]))
        ++at;
    return text.substr(start, at - start);
}

double size(std::string_view text, const std::string& name, std::size_t line, Msg bad) {
    const DecimalResult r = parseDecimal(text);
    // The number must fill the whole field: 1500mm fails because parsing ends before the field
    // does.
    if (text.empty() || r.end != text.size() || r.overflow || !std::isfinite(r.value) ||
        !(r.value > 0)) {
        fatal(bad, {name, line, text});
    }
    return r.value;
}

}  // namespace

Stock parseStock(std::string_view text, const std::string& name) {
    const TextStart start = textStartOf(text.substr(0, 4));
    if (start.wideEncoding != nullptr) {
        fatal(Msg::StockWideText, {name, start.wideEncoding});
    }
    text.remove_prefix(start.markBytes);
    Stock stock;
    std::size_t lineNumber = 0;
    std::int64_t total = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(from, end - from);
        // A last line without a newline is still read: end is then text.size(), and stepping past
        // it ends the loop.
        from = end + 1;
        ++lineNumber;
        std::size_t at = 0;
        const std::string_view first = field(line, at);
        if (first.empty() || first[0] == '#') continue;
        const std::string_view second = field(line, at);
        const std::string_view third = field(line, at);
        if (second.empty() || third.empty()) {
            fatal(Msg::StockThreeNumbers, {name, lineNumber});
        }
        StockSheet sheet;
        sheet.length = size(first, name, lineNumber, Msg::StockBadLength);
        sheet.width = size(second, name, lineNumber, Msg::StockBadWidth);
        // Digits only, so a sign or a decimal point is refused whatever parseInteger makes of it.
        bool digits = !third.empty();
        for (const char c : third)
            digits = digits && c >= '0' && c <= '9';
        const IntegerResult count = parseInteger(third);
        if (!digits || count.tooLarge || count.value < 1 || count.value > kMostSheets) {
            fatal(Msg::StockBadCount, {name, lineNumber, third, kMostSheets});
        }
        sheet.count = static_cast<std::int32_t>(count.value);
        total += sheet.count;
        // The limit also holds for the sum: two lines of 600000 pass singly, but the second brings
        // the total to 1200000 and ends the run.
        if (total > kMostSheets) {
            fatal(Msg::StockTooManySheets, {name, lineNumber, kMostSheets});
        }
        stock.sheets.push_back(sheet);
    }
    if (stock.sheets.empty()) fatal(Msg::StockNoSheet, {name});
    return stock;
}

Stock readStockFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fatal(Msg::StockUnreadable, {path});
    std::ostringstream text;
    text << in.rdbuf();
    return parseStock(text.str(), path);
}

}  // namespace sheetnest
