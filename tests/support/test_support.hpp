// Helpers shared by the unit tests: scratch files and small part files.
#pragma once

#include <string>

#include "geometry/diagnostics.hpp"

namespace sheetnest::testing {

// Writes `content` to a fresh file in the test scratch folder and returns its path.
std::string writeTempFile(const std::string& name, const std::string& content);

// The folder with the shared instances and expected results, or "" when it is absent.
std::string sharedDir();

// Reads a whole file; "" when it cannot be opened.
std::string readFile(const std::string& path);

// The message of the error `run` raises, or "(no error)" when it raises none.
template <typename F>
std::string errorOf(F&& run) {
    try {
        run();
    } catch (const Error& e) {
        return e.message();
    }
    return "(no error)";
}

// Shows an error as the program does (the warning box on standard error, or a line on standard
// output) and exits with status 1.
[[noreturn]] void showAndExit(const Error& error);

// The messages in `language` while it lives, then in Chinese again (the default).
struct InLanguage {
    explicit InLanguage(Language language) { setLanguage(language); }
    ~InLanguage() { setLanguage(Language::Zh); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

// Runs `run`; an error it raises ends the process as it ends the program: for death tests.
template <typename F>
void runOrExit(F&& run) {
    try {
        run();
    } catch (const Error& e) {
        showAndExit(e);
    }
}

}  // namespace sheetnest::testing
