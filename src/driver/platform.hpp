// The program's contact with the operating system, in one place: the report encoding, the end of
// the whole job on a failure, the monotonic clock and the working folder of the default file
// names.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace sheetnest {

enum class Encoding { Gbk, Utf8 };

// The encoding the locale asks for: UTF-8 when the character set named by LC_ALL, else LC_CTYPE,
// else LANG, is UTF-8; GBK otherwise.
Encoding encodingFromEnvironment();

// Encodes a UTF-8 text in `encoding`. Characters GBK cannot hold become '?'.
std::string encodeText(std::string_view utf8, Encoding encoding);

// The report encoding installPlatform() chose.
Encoding reportEncoding();

// Installs the report encoding of fixed texts and the warning sink (one whole line at a time on
// standard error).
void installPlatform(Encoding encoding);
// Ends the process, or the whole MPI job once MPI runs, with status 1, after the launcher has
// had the time to pass on what was written.
[[noreturn]] void endJobOnFailure();
// Tells the platform that MPI is (or is no longer) running.
void setMpiRunning(bool running);

// The monotonic clock of the computing time.
class Stopwatch {
  public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double elapsedSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

// True when `stream` is a terminal.
bool isTerminal(std::FILE* stream);

// `name` inside `folder` (the folder of the fixed file names); `folder` "" means the current one.
std::string inFolder(const std::string& folder, const std::string& name);

}  // namespace sheetnest
