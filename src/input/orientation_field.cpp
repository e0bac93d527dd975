/*
 * Splits the field at its slashes and collects the distinct angles; a refused field can leave
 * earlier angles in `own`, whose mirror flag stays untouched.
 */
#include "input/orientation_field.hpp"

#include <algorithm>
#include <cmath>

#include "input/decimal.hpp"

namespace sheetnest {

bool parseOrientationField(std::string_view field, PartOrientations& own) {
    own.anglesDeg.clear();
    own.free = false;
    if (field == "free" || field == "FREE" || field == "Free") {
        own.free = true;
        return true;
    }
    if (field.empty()) return false;
    // With `<=` a trailing slash still gives a last, empty item: for "45/" `from` reaches 3, the
    // size, and the field is refused.
    for (std::size_t from = 0; from <= field.size();) {
        const std::size_t slash = std::min(field.find('/', from), field.size());
        const std::string_view item = field.substr(from, slash - from);
        const DecimalResult r = parseDecimal(item);
        if (item.empty() || r.end != item.size() || r.overflow || !std::isfinite(r.value))
            return false;
        double angle = std::fmod(r.value, 360.0);
        if (angle < 0) angle += 360.0;
        // A tiny negative remainder such as -1e-20 rounds to exactly 360 in the addition above.
        if (angle == 360.0) angle = 0.0;
        if (std::find(own.anglesDeg.begin(), own.anglesDeg.end(), angle) == own.anglesDeg.end())
            own.anglesDeg.push_back(angle);
        from = slash + 1;
    }
    return true;
}

}  // namespace sheetnest
