/*
 * Reduces drawing text to what it displays, scanning once from left to right and appending UTF-8
 * to the output. Both public functions share percentCode for the %% codes, and it uses appendUtf8
 * for characters given by number. plainTextCodes knows those codes alone and yields one string,
 * while mtextLines also interprets backslash codes and group braces and starts a new string at a
 * line break.
 */
#include "input/text_codes.hpp"

#include <cctype>
#include <cstdint>

namespace sheetnest {

namespace {

// Values below 0x80 stay one byte; larger ones are split into groups of six bits behind a lead
// byte. For 176 (0xB0) the lead is 0xC0 | 2 = 0xC2 and the second byte 0x80 | 0x30 = 0xB0. From
// 0x110000 up nothing is appended.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The %% code at value[i] (value[i] == value[i + 1] == '%'), appended to `out`; returns the
// length it takes, 0 when there is none.
std::size_t percentCode(std::string_view value, std::size_t i, std::string& out) {
    if (i + 2 >= value.size() || value[i] != '%' || value[i + 1] != '%') return 0;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(value[i + 2])));
    switch (c) {
        case 'u':
        case 'o':
        case 'k':
            return 3;
        case 'd':
            out += "\xC2\xB0";
            return 3;
        case 'p':
            out += "\xC2\xB1";
            return 3;
        case 'c':
            out += "\xC3\x98";
            return 3;
        case '%':
            out += '%';
            return 3;
        default:
            break;
    }
    std::size_t n = 0;
    std::uint32_t code = 0;
    // At most three digits belong to the code: %%1765 gives character 176, returns 5, and leaves
    // the last 5 as ordinary text.
    while (n < 3 && i + 2 + n < value.size() &&
           std::isdigit(static_cast<unsigned char>(value[i + 2 + n]))) {
        code = code * 10 + static_cast<std::uint32_t>(value[i + 2 + n] - '0');
        ++n;
    }
    if (n == 0) return 0;
    appendUtf8(out, code);
    return 2 + n;
}

}  // namespace

std::string plainTextCodes(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        // The result counts input consumed, not output written: %%u returns 3 yet appends nothing,
        // so progress must follow this count and not the growth of out.
        const std::size_t taken = percentCode(value, i, out);
        if (taken > 0) {
            i += taken;
        } else {
            out += value[i++];
        }
    }
    return out;
}

std::vector<std::string> mtextLines(std::string_view value) {
    // Starting with one empty line keeps lines.back() valid throughout; an empty value therefore
    // gives one empty line, and a closing \P leaves an empty line at the end.
    std::vector<std::string> lines(1);
    // Gives the position just after the next semicolon; without one, the rest of the value is
    // taken as the argument.
    const auto skipTo = [&](std::size_t i) {
        const std::size_t end = value.find(';', i);
        return end == std::string_view::npos ? value.size() : end + 1;
    };
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        // Only unescaped braces arrive here, since the backslash cases below step over the escaped
        // character together with its backslash.
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (const std::size_t taken = percentCode(value, i, lines.back())) {
            i += taken;
            continue;
        }
        // A backslash as the very last character has no code after it and is kept as text.
        if (c != '\\' || i + 1 >= value.size()) {
            lines.back() += c;
            ++i;
            continue;
        }
        const char code = value[i + 1];
        // Case matters: \P breaks the line, whereas \p takes an argument up to a semicolon.
        switch (code) {
            case 'P':
            case 'X':
                lines.emplace_back();
                i += 2;
                break;
            case '~':
                lines.back() += ' ';
                i += 2;
                break;
            case '\\':
            case '{':
            case '}':
                lines.back() += code;
                // Consuming both characters stops the second backslash of \\P from starting a
                // code, so that input shows as \P and does not break the line.
                i += 2;
                break;
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
                i += 2;
                break;
            case 'S': {
                // A stacked fraction: its parts with a slash between.
                const std::size_t end = skipTo(i + 2);
                for (std::size_t k = i + 2; k < end; ++k) {
                    const char s = value[k];
                    // end lies one past the semicolon, or at the end of the value when there is
                    // none, so the semicolon is tested for here: \S1#2; gives 1/2.
                    if (s == ';') break;
                    lines.back() += s == '^' || s == '#' ? '/' : s;
                }
                i = end;
                break;
            }
            case 'U':
                if (i + 2 < value.size() && value[i + 2] == '+') {
                    std::uint32_t u = 0;
                    std::size_t k = i + 3;
                    // Reads no more than four hex digits: \U+00B05 gives the degree sign followed
                    // by a plain 5.
                    for (; k < value.size() && k < i + 7 &&
                           std::isxdigit(static_cast<unsigned char>(value[k]));
                         ++k) {
                        const char h = value[k];
                        u = u * 16 +
                            static_cast<std::uint32_t>(
                                std::isdigit(static_cast<unsigned char>(h))
                                    ? h - '0'
                                    : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
                    }
                    appendUtf8(lines.back(), u);
                    i = k;
                } else {
                    i += 2;
                }
                break;
            case 'A':
            case 'C':
            case 'c':
            case 'F':
            case 'f':
            case 'H':
            case 'Q':
            case 'T':
            case 'W':
            case 'p':
                // The argument vanishes with its code, so \H2.5x;Plate leaves Plate.
                i = skipTo(i + 2);
                break;
            default:
                // An unknown code: the character itself, as CAD programs show it.
                lines.back() += code;
                i += 2;
                break;
        }
    }
    return lines;
}

}  // namespace sheetnest
