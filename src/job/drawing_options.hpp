// How part drawings are turned into parts: the options of the command line that the drawing
// reader takes. Their defaults read every drawing as the program always has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheetnest {

enum class LengthUnit { kMillimetre, kCentimetre, kMetre, kInch };

struct DrawingOptions {
    // End points nearer than this join (drawing units, after any unit conversion).
    double joinTolerance = 0.01;
    // The largest distance between a curve and its polygon; 0 = the fixed chord rule (arcs and
    // circles cut into chords of about 5 units).
    double arcTolerance = 0.0;
    // The unit of the sheet; when set, every drawing whose $INSUNITS gives a unit is converted
    // to it. Unset: nothing is converted.
    std::optional<LengthUnit> sheetUnit;
    // The layers whose entities are cut geometry: with `layers` only those named, less those in
    // `ignoreLayers`; both empty: every layer. Names compare without regard to case, as CAD
    // programs compare them. Texts are read on every layer.
    std::vector<std::string> layers;
    std::vector<std::string> ignoreLayers;

    bool cutsLayer(std::string_view layer) const;
};

// Layer names are the same when they differ only in the case of ASCII letters.
inline bool sameLayer(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

inline bool DrawingOptions::cutsLayer(std::string_view layer) const {
    const auto listed = [layer](const std::vector<std::string>& names) {
        for (const std::string& n : names)
            if (sameLayer(n, layer)) return true;
        return false;
    };
    if (!layers.empty() && !listed(layers)) return false;
    return !listed(ignoreLayers);
}

// Millimetres per unit.
inline double millimetresPer(LengthUnit u) {
    switch (u) {
        case LengthUnit::kMillimetre:
            return 1.0;
        case LengthUnit::kCentimetre:
            return 10.0;
        case LengthUnit::kMetre:
            return 1000.0;
        case LengthUnit::kInch:
            return 25.4;
    }
    return 1.0;
}

// The code of a unit in a drawing's $INSUNITS.
inline int insunitsOf(LengthUnit u) {
    switch (u) {
        case LengthUnit::kMillimetre:
            return 4;
        case LengthUnit::kCentimetre:
            return 5;
        case LengthUnit::kMetre:
            return 6;
        case LengthUnit::kInch:
            return 1;
    }
    return 0;
}

}  // namespace sheetnest
