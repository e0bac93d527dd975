// Decimal number syntax of the input files, independent of the locale: optional leading white
// space, optional sign, digits with an optional point and fraction, an optional exponent (e or E,
// optional sign, digits). Nothing else is a number: no hexadecimal, no "inf", no "nan".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sheetnest {

struct DecimalResult {
    double value = 0.0;     // 0 when no number stands there
    std::size_t end = 0;    // where reading stopped; the start when no number was read
    bool overflow = false;  // the number is too large for a double
};

// Reads a number from text[from...].
DecimalResult parseDecimal(std::string_view text, std::size_t from = 0);

struct IntegerResult {
    std::int64_t value = 0;  // 0 when no digits stand there
    bool tooLarge = false;   // more than the int64 range
};

// Optional leading white space, optional sign, decimal digits; the rest is ignored.
IntegerResult parseInteger(std::string_view text);

}  // namespace sheetnest
