#include "output/json_text.hpp"

#include <iconv.h>

#include <charconv>
#include <cmath>

namespace sheetnest {

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    // The shortest text that reads back to the same double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

namespace {

// The length of the UTF-8 sequence at `at` (0 when none begins there): shortest forms only, no
// surrogates, nothing above U+10FFFF.
std::size_t utf8Sequence(const std::string& s, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        if (b == 0xe0) low = 0xa0;
        if (b == 0xed) high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        if (b == 0xf0) low = 0x90;
        if (b == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(at + k) < 0x80 || byte(at + k) > 0xbf) return 0;
    return n;
}

bool validUtf8(const std::string& s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t n = utf8Sequence(s, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

// GBK bytes as UTF-8; empty when they are not GBK either.
std::string utf8OfGbk(const std::string& gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(gbk.size() * 3 + 4, '\0');
    char* src = const_cast<char*>(gbk.data());
    std::size_t srcLeft = gbk.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || srcLeft != 0) return {};
    out.resize(out.size() - dstLeft);
    return out;
}

// JSON text is UTF-8: a name read as GBK bytes is given as its characters, and bytes of neither
// encoding as U+FFFD each.
std::string asUtf8(const std::string& value) {
    if (validUtf8(value)) return value;
    std::string converted = utf8OfGbk(value);
    if (!converted.empty() && validUtf8(converted)) return converted;
    std::string out;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t n = utf8Sequence(value, at);
        if (n == 0) {
            out += "\xef\xbf\xbd";
            ++at;
        } else {
            out.append(value, at, n);
            at += n;
        }
    }
    return out;
}

}  // namespace

void appendJsonText(std::string& out, const std::string& text) {
    const std::string value = asUtf8(text);
    out += '"';
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendJsonLoop(std::string& out, const Polygon& polygon) {
    out += '[';
    bool first = true;
    for (const Point& p : polygon.points) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        appendJsonNumber(out, p.x);
        out += ", ";
        appendJsonNumber(out, p.y);
        out += ']';
    }
    out += ']';
}

}  // namespace sheetnest
