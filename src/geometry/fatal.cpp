/*
 * One process-wide set of hooks is looked up at every call, so replacing it changes later encoding
 * and fatal ends at once.
 */
#include "geometry/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace sheetnest {

namespace {

PlatformHooks& hooks() {
    // Built on first use, so even calls during static initialisation find null hooks.
    static PlatformHooks current;
    return current;
}

}  // namespace

void setPlatformHooks(const PlatformHooks& h) {
    hooks() = h;
}

std::string localText(std::string_view utf8) {
    if (hooks().encode != nullptr) return hooks().encode(utf8);
    return std::string(utf8);
}

void warnBox(std::string_view text) {
    std::fputs("Warning! ", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void consoleLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fatalEnd() {
    // Flushed before the hook, which may end the process without emptying stdio buffers.
    std::fflush(stdout);
    if (hooks().end != nullptr) hooks().end();
    std::exit(1);
}

void fatal(std::string_view text) {
    warnBox(text);
    fatalEnd();
}

}  // namespace sheetnest
