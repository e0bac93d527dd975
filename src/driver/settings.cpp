/*
 * Turns the command line into a Settings value, one option at a time, and stops at the first
 * option or value it can't accept. The language is looked for in a scan of its own, then one pass
 * over the arguments checks each value with a small parser that writes its target only on success.
 * A refusal is kept as a message key with its two texts, so it can be put into words again later.
 * What depends on several options together, such as strip options given without the strip search,
 * is settled after the pass, as options may come in any order.
 */
#include "driver/settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "input/decimal.hpp"

namespace sheetnest {

namespace {

// The callers' bounds must fit 32 bits for the narrowing cast at the end to be exact; the largest
// used is 100000000. On failure `out` keeps what it had.
bool parseCount(std::string_view text, std::int64_t low, std::int64_t high, std::int32_t& out) {
    if (text.empty()) return false;
    std::size_t i = 0;
    // One leading sign is let through, so "+5" can pass, while a sign with no digits after it is
    // refused.
    if (text[0] == '+' || text[0] == '-') i = 1;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
    }
    // The value is compared as 64 bits before it is narrowed, so a number too big for 32 bits is
    // refused and not wrapped.
    const IntegerResult r = parseInteger(text);
    if (r.tooLarge || r.value < low || r.value > high) return false;
    out = static_cast<std::int32_t>(r.value);
    return true;
}

// More than zero and finite; serves both --step and --time.
bool parseStep(std::string_view text, double& out) {
    const DecimalResult r = parseDecimal(text);
    // The number must reach the end of the text, so "0.5mm" is refused and not read as 0.5.
    if (r.overflow || r.end != text.size() || text.empty() || text[0] == ' ') return false;
    // Written as a negated test so that NaN, for which every comparison is false, is refused too.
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

// For counts beyond 32 bits: digits only, no sign even for a plus, and no upper bound but that of
// the 64-bit type.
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
    // Zero passes here; the tolerance options, which need more than zero, test for that
    // themselves.
    const DecimalResult r = parseDecimal(text);
    if (r.overflow || r.end != text.size() || text.empty() || text[0] == ' ') return false;
    if (!(r.value >= 0) || !std::isfinite(r.value)) return false;
    out = r.value;
    return true;
}

// Names match in lower case only, and an unknown one leaves `out` as it was, unset unless given
// earlier.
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
    return say(Msg::Usage);
}

namespace {

// The language asked for, looked for first so that a message about another option is in it.
Language languageOf(int argc, char** argv) {
    Language language = Language::Zh;
    // Stops one short of the end because each step also reads the argument after it. The last
    // valid --language wins, and a bad value is passed over here and refused in the main pass.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view option = argv[i];
        const std::string_view value = argv[i + 1];
        if (option == "--language" && (value == "en" || value == "zh")) {
            language = value == "en" ? Language::En : Language::Zh;
        }
    }
    return language;
}

// A non-empty `error` is what marks the command line as bad; its text is in English whatever the
// run's language.
void refuse(ParsedSettings& parsed, Msg key, const std::string& first,
            const std::string& second = "") {
    parsed.errorKey = key;
    parsed.errorValue = first;
    parsed.errorOption = second;
    parsed.error = messageText(key, Language::En, {first, second});
}

}  // namespace

std::string ParsedSettings::errorText() const {
    // Of use only after a refusal: without one the key is still its default and both values are
    // empty. Their order must match the one in refuse().
    return say(errorKey, {errorValue, errorOption});
}

// When an option is repeated the later value wins. After a refusal the settings hold only what was
// read before it.
ParsedSettings parseSettings(int argc, char** argv) {
    ParsedSettings parsed;
    Settings& s = parsed.settings;
    s.language = languageOf(argc, argv);
    std::vector<std::string> stripOptions;  // the strip search's options given, each once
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
        // Tested before the value is fetched, so that a mistyped last option is reported as
        // unknown and not as lacking a value. A new option with a value needs both an entry here
        // and a branch below: without the entry it is refused, without the branch its value is
        // dropped silently.
        const bool known =
            option == "--dir" || option == "--input" || option == "--list" || option == "--log" ||
            option == "--layout" || option == "--svg" || option == "--iterations" ||
            option == "--neighbours" || option == "--rotations" || option == "--step" ||
            option == "--encoding" || option == "--json" || option == "--sheets" ||
            option == "--stock" || option == "--search" || option == "--time" ||
            option == "--moves" || option == "--seed" || option == "--team" ||
            option == "--team-groups" || option == "--units" || option == "--arc-tolerance" ||
            option == "--join-tolerance" || option == "--layout-format" || option == "--spacing" ||
            option == "--margin" || option == "--language" || option == "--progress-file" ||
            option == "--snapshot" || option == "--polyline-layout" || option == "--list-parts" ||
            option == "--layers" || option == "--ignore-layers";
        if (!known) {
            refuse(parsed, Msg::CliUnknownOption, option);
            return parsed;
        }
        if (i + 1 >= argc) {
            refuse(parsed, Msg::CliNeedsValue, option);
            return parsed;
        }
        // Takes the next argument whatever it looks like and moves past it, so a value such as
        // "-5" reaches its parser.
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
        } else if (option == "--progress-file") {
            s.progressFile = value;
        } else if (option == "--snapshot") {
            s.snapshot = value;
        } else if (option == "--polyline-layout") {
            s.polylineCopy = value;
        } else if (option == "--list-parts") {
            s.listParts = value;
        } else if (option == "--stock") {
            s.stock = value;
        } else if (option == "--sheets") {
            // Each form undoes the other, so of "--sheets auto --sheets 3" only the count 3
            // remains.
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
            // Read into a local because the setting is optional and must stay unset when no --time
            // is given.
            good = parseStep(value, seconds);
            s.seconds = seconds;
        } else if (option == "--moves") {
            good = parseCount64(value, 1, s.moves);
        } else if (option == "--team") {
            if (value == "auto")
                s.team = 0;
            else
                good = parseCount(value, 1, 1000000, s.team);
        } else if (option == "--team-groups") {
            good = parseCount(value, 1, 1000000, s.teamGroups);
        } else if (option == "--seed") {
            // Any 64-bit stream number: the seeds of the chains wrap around 2^64 as well.
            const char* end = value.data() + value.size();
            const auto [at, error] = std::from_chars(value.data(), end, s.seed);
            // The whole value must be digits within 64 bits: "12x" stops before the end, and a
            // larger number gives a range error.
            good = !value.empty() && value[0] != '-' && value[0] != '+' && error == std::errc() &&
                   at == end;
        } else if (option == "--units") {
            good = parseUnit(value, s.drawing.sheetUnit);
        } else if (option == "--arc-tolerance") {
            good = parseLength(value, s.drawing.arcTolerance) && s.drawing.arcTolerance > 0;
        } else if (option == "--join-tolerance") {
            good = parseLength(value, s.drawing.joinTolerance) && s.drawing.joinTolerance > 0;
        } else if (option == "--layers" || option == "--ignore-layers") {
            std::vector<std::string>& names =
                option == "--layers" ? s.drawing.layers : s.drawing.ignoreLayers;
            // A repeated option replaces the earlier list and does not add to it.
            names.clear();
            // "a,,b" gives "a" from 0 to 1, nothing at 2, then "b" from 3 to 4; `from` becomes 5,
            // past the size of 4, and the loop ends. A value of commas alone gives no names and is
            // refused.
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
        } else if (option == "--language") {
            good = value == "zh" || value == "en";
            // A bad value leaves the language found by the first scan, so the refusal is worded in
            // that one.
            if (good) s.language = value == "en" ? Language::En : Language::Zh;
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
            refuse(parsed, Msg::CliBadValue, value, option);
            return parsed;
        }
        // Reached with an empty value mainly by the path options, since the number parsers have
        // already refused it as a bad value. An empty --dir is allowed: it means the current
        // directory.
        if (value.empty() && option != "--dir") {
            refuse(parsed, Msg::CliNeedsValue, option);
            return parsed;
        }
        const bool stripOnly = option == "--time" || option == "--moves" || option == "--seed" ||
                               option == "--team" || option == "--team-groups";
        if (stripOnly &&
            std::find(stripOptions.begin(), stripOptions.end(), option) == stripOptions.end())
            stripOptions.push_back(option);
    }
    // Decided only now because --search may follow the options it governs. "--seed 3 --time 5"
    // with the order search gives "--seed, --time".
    if (s.search != SearchStrategy::Strip) {
        for (const std::string& o : stripOptions)
            parsed.stripOnlyIgnored += (parsed.stripOnlyIgnored.empty() ? "" : ", ") + o;
    }
    parsed.inputIgnored = !s.input.empty() && !s.list.empty();
    return parsed;
}

}  // namespace sheetnest
