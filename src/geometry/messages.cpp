/*
 * Turns a message key and its arguments into finished text. The table is built from the same
 * messages.def as the Msg enum, so a key's value is also its row. Both text functions hand one
 * language's pattern to fill: say takes the language from the global and passes the literal pieces
 * through localText, while messageText is told the language and leaves the bytes as they are.
 */
#include "geometry/messages.hpp"

#include "geometry/diagnostics.hpp"

namespace sheetnest {

namespace {

constexpr MessageEntry kEntries[] = {
#define SHEETNEST_MESSAGE(kind, key, status, zh, en) {#kind, #key, status, zh, en},
#include "geometry/messages.def"
#undef SHEETNEST_MESSAGE
};

Language gLanguage = Language::Zh;

// The template cut at its placeholders: each literal piece goes through `piece`, each {n} takes
// the n-th argument unchanged. A brace not followed by a digit and '}' is text.
template <typename Piece>
std::string fill(std::string_view pattern, MessageArgs args, Piece piece) {
    std::string out;
    std::size_t from = 0;
    std::size_t at = 0;
    while ((at = pattern.find('{', at)) != std::string_view::npos) {
        // In "a{1}b" the brace is at 1, the digit at 2 and the closing brace at 3; the size test
        // keeps both reads in range. {0} and {12} do not match and stay as text.
        if (at + 2 < pattern.size() && pattern[at + 1] >= '1' && pattern[at + 1] <= '9' &&
            pattern[at + 2] == '}') {
            out += piece(pattern.substr(from, at - from));
            const auto n = static_cast<std::size_t>(pattern[at + 1] - '1');
            // A placeholder without an argument vanishes: {3} with two arguments gives n = 2 and
            // adds nothing.
            if (n < args.size()) out += (args.begin() + n)->text;
            at += 3;
            from = at;
        } else {
            ++at;
        }
    }
    out += piece(pattern.substr(from));
    return out;
}

}  // namespace

void setLanguage(Language language) {
    gLanguage = language;
}

Language currentLanguage() {
    return gLanguage;
}

const MessageEntry& messageEntry(Msg key) {
    return kEntries[static_cast<std::size_t>(key)];
}

std::int32_t messageCount() {
    return static_cast<std::int32_t>(sizeof kEntries / sizeof kEntries[0]);
}

std::string messageText(Msg key, Language language, MessageArgs args) {
    const MessageEntry& e = messageEntry(key);
    return fill(language == Language::En ? e.en : e.zh, args,
                [](std::string_view s) { return std::string(s); });
}

std::string say(Msg key, MessageArgs args) {
    const MessageEntry& e = messageEntry(key);
    return fill(gLanguage == Language::En ? e.en : e.zh, args,
                [](std::string_view s) { return s.empty() ? std::string() : localText(s); });
}

}  // namespace sheetnest
