/*
 * Stores a sheet's sizes with the area derived from them, then reports negative values, which stay
 * stored; zero passes.
 */
#include "job/sheet.hpp"

#include "geometry/diagnostics.hpp"

namespace sheetnest {

bool Sheet::set(double l, double w, double t) {
    length = l;
    width = w;
    thickness = t;
    area = l * w;
    return validate();
}

bool Sheet::validate() const {
    if (length < 0 || width < 0 || area < 0) {
        warn(Msg::SheetBadData);
        return false;
    }
    return true;
}

}  // namespace sheetnest
