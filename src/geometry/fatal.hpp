// The one way the program ends on a failure, and the two ways it tells the user something.
//
// Every layer calls these; the driver's platform layer decides what they do (message encoding,
// MPI_Abort when several processes run). Until it installs its hooks, messages go to standard
// error and standard output as they are and a fatal end exits with status 1.
#pragma once

#include <string>
#include <string_view>

namespace sheetnest {

struct PlatformHooks {
    // Encodes one fixed report text, written in UTF-8 in the source, in the report encoding.
    std::string (*encode)(std::string_view utf8) = nullptr;
    // Ends the process (or the whole MPI job) with status 1. Should not return; if it does, the
    // process exits with status 1 all the same.
    void (*end)() = nullptr;
};

void setPlatformHooks(const PlatformHooks& hooks);

// A fixed text in the report encoding. Part names and paths are bytes from the input: append them
// to the result unchanged, never pass them through here.
std::string localText(std::string_view utf8);

// The warning box: one line "Warning! <text>" on standard error. `text` is already encoded.
void warnBox(std::string_view text);

// A line on the console (standard output), flushed. `text` is already encoded.
void consoleLine(std::string_view text);

// Ends the run with status 1 and no message.
[[noreturn]] void fatalEnd();

// The warning box, then the end of the run.
[[noreturn]] void fatal(std::string_view text);

}  // namespace sheetnest
