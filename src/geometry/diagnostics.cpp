#include "geometry/diagnostics.hpp"

#include <cstdio>

namespace sheetnest {

namespace {

TextEncoder gEncoder = nullptr;
WarningSink gSink = nullptr;

// Unless a sink is set: the warning line "Warning! <text>" on standard error, written in one
// piece so that the lines of several processes never run together.
void plainWarning(std::string_view text) {
    std::string line = say(Msg::WarningPrefix);
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void fatal(std::string_view text) {
    throw Error(std::string(text), Error::Shown::Warning);
}

void fatalOnConsole(std::string_view text) {
    throw Error(std::string(text), Error::Shown::ConsoleLine);
}

void fatalOnStandardError(std::string_view text) {
    throw Error(std::string(text), Error::Shown::ErrorLine);
}

void fatalSilently() {
    throw Error(std::string(), Error::Shown::Silent);
}

void fatal(Msg key, MessageArgs args) {
    fatal(say(key, args));
}

void fatalOnConsole(Msg key, MessageArgs args) {
    fatalOnConsole(say(key, args));
}

void warn(Msg key, MessageArgs args) {
    warn(say(key, args));
}

void warn(std::string_view text) {
    (gSink != nullptr ? gSink : &plainWarning)(text);
}

std::string localText(std::string_view utf8) {
    if (gEncoder != nullptr) return gEncoder(utf8);
    return std::string(utf8);
}

void setTextEncoder(TextEncoder encoder) {
    gEncoder = encoder;
}

void setWarningSink(WarningSink sink) {
    gSink = sink;
}

}  // namespace sheetnest
