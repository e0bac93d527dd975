// The one message catalogue (messages.def): every text for people by its key, in the language of
// the run (Chinese unless the driver chooses English) and in the report encoding.
//
// A message's arguments are paths, names and numbers already written out; they are put in as the
// bytes they are, never re-encoded.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sheetnest {

enum class Msg : std::int32_t {
#define SHEETNEST_MESSAGE(kind, key, status, zh, en) key,
#include "geometry/messages.def"
#undef SHEETNEST_MESSAGE
};

enum class Language { Zh, En };

// Set once by the driver, before any message is made; Chinese until then.
void setLanguage(Language language);
Language currentLanguage();

// One argument of a message: text as it is, or a whole number.
struct MessageArg {
    MessageArg(std::string_view t) : text(t) {}
    MessageArg(const std::string& t) : text(t) {}
    MessageArg(const char* t) : text(t) {}
    template <std::integral T>
    MessageArg(T value) : text(std::to_string(value)) {}
    std::string text;
};
using MessageArgs = std::initializer_list<MessageArg>;

// The message `key` in the run's language and the report encoding, its {1}, {2}, ... replaced by
// `args`.
std::string say(Msg key, MessageArgs args = {});

// The catalogue itself, for tests and the documentation.
struct MessageEntry {
    const char* kind;
    const char* key;
    const char* status;
    const char* zh;  // UTF-8
    const char* en;
};
const MessageEntry& messageEntry(Msg key);
std::int32_t messageCount();
// The UTF-8 text of `key` in `language` with its arguments put in, not encoded.
std::string messageText(Msg key, Language language, MessageArgs args = {});

}  // namespace sheetnest
