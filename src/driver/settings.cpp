#include "driver/settings.hpp"

#include <cmath>
#include <cstring>
#include <string_view>

#include "input/decimal.hpp"

namespace sheetnest {

namespace {

bool parseCount(std::string_view text, std::int64_t low, std::int64_t high, std::int32_t& out) {
    if (text.empty()) return false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') i = 1;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
    }
    const IntegerResult r = parseInteger(text);
    if (r.tooLarge || r.value < low || r.value > high) return false;
    out = static_cast<std::int32_t>(r.value);
    return true;
}

bool parseStep(std::string_view text, double& out) {
    const DecimalResult r = parseDecimal(text);
    if (r.overflow || r.end != text.size() || text.empty() || text[0] == ' ') return false;
    if (!(r.value > 0) || !std::isfinite(r.value)) return false;
    out = r.value;
    return true;
}

// A distance of the sheet's unit: a plain decimal, 0 or more.
bool parseDistance(std::string_view text, double& out) {
    const DecimalResult r = parseDecimal(text);
    if (r.overflow || r.end != text.size() || text.empty() || text[0] == ' ') return false;
    if (!(r.value >= 0) || !std::isfinite(r.value)) return false;
    out = r.value;
    return true;
}

bool parseCount64(std::string_view text, std::int64_t low, std::int64_t& out) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const IntegerResult r = parseInteger(text);
    if (r.tooLarge || r.value < low) return false;
    out = r.value;
    return true;
}

// A length of zero or more (a tolerance).
bool parseLength(std::string_view text, double& out) {
    const DecimalResult r = parseDecimal(text);
    if (r.overflow || r.end != text.size() || text.empty() || text[0] == ' ') return false;
    if (!(r.value >= 0) || !std::isfinite(r.value)) return false;
    out = r.value;
    return true;
}

bool parseUnit(std::string_view text, std::optional<LengthUnit>& out) {
    if (text == "mm") {
        out = LengthUnit::kMillimetre;
    } else if (text == "cm") {
        out = LengthUnit::kCentimetre;
    } else if (text == "m") {
        out = LengthUnit::kMetre;
    } else if (text == "inch" || text == "in") {
        out = LengthUnit::kInch;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string usageText() {
    return "Usage: sheetnest [options]\n"
           "       mpiexec -n P sheetnest [options]\n"
           "\n"
           "Nests the parts of a part file on a rectangular sheet and searches for a placement\n"
           "order that uses the sheet well. Without options it reads SHAPES0.txt and appends to\n"
           "Log.txt in the current directory and writes the best layout to Layout.dxf there.\n"
           "\n"
           "Files:\n"
           "  --dir DIR          folder of SHAPES0.txt, Log.txt and Layout.dxf (default: .)\n"
           "  --input FILE       part file to read (default: DIR/SHAPES0.txt)\n"
           "  --list FILE        read a part list file of DXF part drawings instead\n"
           "  --log FILE         log to append the report to (default: DIR/Log.txt)\n"
           "  --layout FILE      layout drawing to write (default: DIR/Layout.dxf)\n"
           "  --svg FILE         also write the best layout as an SVG picture\n"
           "  --json FILE        also write the result as JSON (sheets, parts, transforms)\n"
           "  --layout-format F  lines (default) or polylines: closed LWPOLYLINEs with arcs, by "
           "layer\n"
           "Sheets:\n"
           "  --sheets N|auto    N sheets of the part file's size, or as many as needed\n"
           "                     (default: 1)\n"
           "  --stock FILE       sheets from a file, one \"length width count\" per line, used\n"
           "                     in order; --sheets adds sheets of the part file's size after\n"
           "                     them\n"
           "Drawings (--list):\n"
           "  --units U          unit of the sheet (mm, cm, m, inch); drawings are converted to "
           "it\n"
           "  --arc-tolerance T  largest distance of a curve from its polygon (default: chords of "
           "5)\n"
           "  --join-tolerance T ends nearer than T join (default: 0.01)\n"
           "  --layers A,B       cut only the geometry on these layers (default: every layer)\n"
           "  --ignore-layers C,D leave the geometry on these layers out\n"
           "Search:\n"
           "  --iterations N     search iterations, 0 or more (default: 50)\n"
           "  --neighbours N     neighbour orders per iteration, 1 or more (default: 10)\n"
           "  --rotations N      evenly spaced orientations tried per part, 1 or more (default: "
           "1)\n"
           "  --step S           grid spacing of the candidate positions, above 0 (default: 0.5)\n"
           "Strip search (--search strip):\n"
           "  --search S         orders (the order search, default) or strip (shorten the used\n"
           "                     length by moving and turning parts until they no longer overlap)\n"
           "  --time S           wall time in seconds, above 0 (default: 60, none with --moves)\n"
           "  --moves N          item moves per process, 1 or more: the same layout every run for\n"
           "                     a seed and a process count\n"
           "  --seed N           random stream, 0 or more (default: 1)\n"
           "Cutting:\n"
           "  --spacing D        least distance between any two parts, 0 or more (default: 0)\n"
           "  --margin M         least distance from any part to the sheet edges, 0 or more\n"
           "                     (default: 0)\n"
           "Report:\n"
           "  --encoding E       gbk or utf-8 (default: utf-8 when the locale is UTF-8, else gbk)\n"
           "  --progress         show the progress on standard error (default: when it is a\n"
           "                     terminal); --no-progress never shows it\n"
           "  --quiet            leave the line of each neighbour order out of the console\n"
           "                     (the log keeps it)\n"
           "  --help             print this text\n"
           "  --version          print the version\n";
}

ParsedSettings parseSettings(int argc, char** argv) {
    ParsedSettings parsed;
    Settings& s = parsed.settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            s.help = true;
            continue;
        }
        if (option == "--version") {
            s.version = true;
            continue;
        }
        if (option == "--progress" || option == "--no-progress") {
            s.progress = option == "--progress";
            continue;
        }
        if (option == "--quiet") {
            s.quiet = true;
            continue;
        }
        const bool known =
            option == "--dir" || option == "--input" || option == "--list" || option == "--log" ||
            option == "--layout" || option == "--svg" || option == "--iterations" ||
            option == "--neighbours" || option == "--rotations" || option == "--step" ||
            option == "--encoding" || option == "--json" || option == "--sheets" ||
            option == "--stock" || option == "--search" || option == "--time" ||
            option == "--moves" || option == "--seed" || option == "--units" ||
            option == "--arc-tolerance" || option == "--join-tolerance" ||
            option == "--layout-format" || option == "--spacing" || option == "--margin" ||
            option == "--layers" || option == "--ignore-layers";
        if (!known) {
            parsed.error = "unknown option \"" + option + "\"";
            return parsed;
        }
        if (i + 1 >= argc) {
            parsed.error = "option " + option + " needs a value";
            return parsed;
        }
        const std::string value = argv[++i];
        bool good = true;
        if (option == "--dir") {
            s.folder = value;
        } else if (option == "--input") {
            s.input = value;
        } else if (option == "--list") {
            s.list = value;
        } else if (option == "--log") {
            s.log = value;
        } else if (option == "--layout") {
            s.layout = value;
        } else if (option == "--svg") {
            s.svg = value;
        } else if (option == "--json") {
            s.json = value;
        } else if (option == "--stock") {
            s.stock = value;
        } else if (option == "--sheets") {
            if (value == "auto") {
                s.sheetsAsNeeded = true;
                s.sheets = 0;
            } else {
                good = parseCount(value, 1, 1000000, s.sheets);
                s.sheetsAsNeeded = false;
            }
        } else if (option == "--iterations") {
            good = parseCount(value, 0, 100000000, s.iterations);
        } else if (option == "--neighbours") {
            good = parseCount(value, 1, 1000000, s.neighbours);
        } else if (option == "--rotations") {
            good = parseCount(value, 1, 100000, s.rotations);
        } else if (option == "--step") {
            good = parseStep(value, s.step);
        } else if (option == "--search") {
            good = value == "orders" || value == "strip";
            s.search = value == "strip" ? SearchStrategy::Strip : SearchStrategy::Orders;
        } else if (option == "--time") {
            double seconds = 0.0;
            good = parseStep(value, seconds);
            s.seconds = seconds;
        } else if (option == "--moves") {
            good = parseCount64(value, 1, s.moves);
        } else if (option == "--seed") {
            std::int64_t seed = 0;
            good = parseCount64(value, 0, seed);
            s.seed = static_cast<std::uint64_t>(seed);
        } else if (option == "--units") {
            good = parseUnit(value, s.drawing.sheetUnit);
        } else if (option == "--arc-tolerance") {
            good = parseLength(value, s.drawing.arcTolerance) && s.drawing.arcTolerance > 0;
        } else if (option == "--join-tolerance") {
            good = parseLength(value, s.drawing.joinTolerance) && s.drawing.joinTolerance > 0;
        } else if (option == "--layers" || option == "--ignore-layers") {
            std::vector<std::string>& names =
                option == "--layers" ? s.drawing.layers : s.drawing.ignoreLayers;
            names.clear();
            for (std::size_t from = 0; from <= value.size();) {
                const std::size_t comma = std::min(value.find(',', from), value.size());
                if (comma > from) names.push_back(value.substr(from, comma - from));
                from = comma + 1;
            }
            good = !names.empty();
        } else if (option == "--layout-format") {
            good = value == "lines" || value == "polylines";
            s.polylineLayout = value == "polylines";
        } else if (option == "--spacing") {
            good = parseDistance(value, s.spacing);
        } else if (option == "--margin") {
            good = parseDistance(value, s.margin);
        } else if (option == "--encoding") {
            if (value == "gbk" || value == "GBK") {
                s.encoding = Encoding::Gbk;
            } else if (value == "utf-8" || value == "UTF-8" || value == "utf8") {
                s.encoding = Encoding::Utf8;
            } else {
                good = false;
            }
        }
        if (!good) {
            parsed.error = "bad value \"" + value + "\" for " + option;
            return parsed;
        }
        if (value.empty() && option != "--dir") {
            parsed.error = "option " + option + " needs a value";
            return parsed;
        }
    }
    return parsed;
}

}  // namespace sheetnest
