/*
 * Makes the server's access token and judges requests and upload names by plain string checks. A
 * request's token is looked for in the Authorization header first, then in the URL's parameter,
 * and compared with the expected one. The host check and the name check are independent of the
 * token, and no state is kept between calls.
 */
#include "web/access.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace sheetnest::web {

std::string makeToken() {
    std::random_device random;
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
        for (int d = 0; d < 8; ++d) {
            token += hex[bits & 15];
            bits >>= 4;
        }
    }
    return token;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    in_addr address{};
    // Takes only a full dotted IPv4 address; other names are not resolved, so they count as not
    // loopback.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

namespace {

// Compares in a time that does not tell how much of the token was right.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

bool tokenMatches(const std::string& expected, const std::string& authorization,
                  const std::string& queryToken) {
    // The scheme is case-insensitive (RFC 9110), one or more blanks after it.
    const std::string bearer = "bearer ";
    // Once the scheme is Bearer the header alone decides: a wrong token there fails even when the
    // URL holds the right one.
    if (authorization.size() >= bearer.size() &&
        std::equal(bearer.begin(), bearer.end(), authorization.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        const std::size_t start = authorization.find_first_not_of(' ', bearer.size());
        return start != std::string::npos && sameText(expected, authorization.substr(start));
    }
    return !queryToken.empty() && sameText(expected, queryToken);
}

std::string uploadNameFault(const std::string& name) {
    if (name.empty()) return "a file without a name";
    if (name.size() > 200) return "the file name \"" + name.substr(0, 40) + "...\" is too long";
    if (name == "." || name == ".." || name.find("..") != std::string::npos)
        return "the file name \"" + name + "\" holds \"..\"";
    if (name[0] == '.') return "the file name \"" + name + "\" starts with a dot";
    for (const char c : name) {
        // Unsigned, because where char is signed the bytes of UTF-8 letters (0x80 and up) would be
        // negative and fall below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') return "the file name \"" + name + "\" names a folder";
        if (u < 0x20 || u == 0x7f || c == '"' || c == ':')
            return "the file name \"" + name + "\" holds a character that is not taken";
    }
    return "";
}

}  // namespace sheetnest::web
