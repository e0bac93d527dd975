// The pieces of JSON text the writers share: numbers in the shortest form that reads back to the
// same double (null when not finite), strings with their quotes and escapes, and polygon loops.
#pragma once

#include <string>

#include "geometry/polygon.hpp"

namespace sheetnest {

void appendJsonNumber(std::string& out, double value);
// `value` as a JSON string: UTF-8 as it is, a name read as GBK bytes in its UTF-8 form, bytes of
// neither encoding as U+FFFD; quotes, backslashes and control characters escaped.
void appendJsonText(std::string& out, const std::string& value);
// [[x, y], ...]
void appendJsonLoop(std::string& out, const Polygon& polygon);

}  // namespace sheetnest
