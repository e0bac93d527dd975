// The one error type of the program, the one warning path, and the report encoding of fixed texts.
//
// Every layer below the driver raises `Error` for bad input and faults; the driver catches it in
// one place, reports it and ends the job. Warnings go to the one warning sink, which the driver
// sets; until then they go to standard error. Nothing here ends the process.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "geometry/messages.hpp"

namespace sheetnest {

class Error : public std::runtime_error {
  public:
    // How the driver shows the message: in the warning box on standard error, or as a plain line
    // on standard output (the messages of part drawings), or as a plain line on standard error
    // (the failures of the log and the console), or not at all (a process that only follows
    // another one's failure).
    enum class Shown { Warning, ConsoleLine, ErrorLine, Silent };

    Error(std::string message, Shown shown) : std::runtime_error(message), shown_(shown) {}
    // The message, already in the report encoding.
    const char* message() const { return what(); }
    Shown shown() const { return shown_; }

  private:
    Shown shown_;
};

// Raises an Error shown in the warning box. `text` is already encoded.
[[noreturn]] void fatal(std::string_view text);
// Raises an Error shown as a plain console line. `text` is already encoded.
[[noreturn]] void fatalOnConsole(std::string_view text);
// Raises an Error with no message: the failure has been told already, or is told elsewhere.
[[noreturn]] void fatalSilently();
// Raises an Error shown as a plain line on standard error. `text` is already encoded.
[[noreturn]] void fatalOnStandardError(std::string_view text);

// The same with the message `key` of the catalogue.
[[noreturn]] void fatal(Msg key, MessageArgs args = {});
[[noreturn]] void fatalOnConsole(Msg key, MessageArgs args = {});

// One warning: the sink shows it as one line "Warning! <text>". `text` is already encoded.
void warn(std::string_view text);
void warn(Msg key, MessageArgs args = {});

// A fixed text in the report encoding. Part names and paths are bytes from the input: append them
// to the result unchanged, never pass them through here.
std::string localText(std::string_view utf8);

// Set once by the driver.
using TextEncoder = std::string (*)(std::string_view utf8);
using WarningSink = void (*)(std::string_view text);
void setTextEncoder(TextEncoder encoder);
void setWarningSink(WarningSink sink);

}  // namespace sheetnest
