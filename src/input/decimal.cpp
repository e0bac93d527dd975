/*
 * Reads numbers by matching their syntax by hand before converting anything. parseDecimal scans
 * the sign, digits, point and exponent itself and gives only the matched characters to strtod_l,
 * so the locale of the process cannot change what a point means. A caller learns how far the
 * number reached from the returned end, which stays at the start when there was none. parseInteger
 * adds up its digits directly and saturates when they no longer fit.
 */
#include "input/decimal.hpp"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace sheetnest {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

DecimalResult parseDecimal(std::string_view text, std::size_t from) {
    DecimalResult result;
    result.end = from;
    std::size_t i = from;
    const std::size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    const std::size_t numberStart = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0) return result;  // no number: nothing consumed, not even the white space
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        // An exponent letter without digits after it is not part of the number: "12e+" gives 12
        // and ends at the "e".
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // Only text that matched the syntax above reaches the conversion, in the C locale.
    const std::string number(text.substr(numberStart, i - numberStart));
    errno = 0;
    const double value = strtod_l(number.c_str(), nullptr, cLocale());
    // ERANGE is also set for numbers too small for a double; those keep the tiny or zero value
    // that strtod_l returned.
    if (errno == ERANGE && std::isinf(value)) {
        result.overflow = true;
        result.value = 0.0;
    } else {
        result.value = value;
    }
    result.end = i;
    return result;
}

IntegerResult parseInteger(std::string_view text) {
    IntegerResult result;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Tested before the multiplication, because overflow of a signed integer is undefined.
        if (value > (INT64_MAX - digit) / 10) {
            result.tooLarge = true;
            result.value = negative ? INT64_MIN : INT64_MAX;
            return result;
        }
        value = value * 10 + digit;
    }
    result.value = negative ? -value : value;
    return result;
}

}  // namespace sheetnest
