// Helpers shared by the unit tests: scratch files and small part files.
#pragma once

#include <string>

namespace sheetnest::testing {

// Writes `content` to a fresh file in the test scratch folder and returns its path.
std::string writeTempFile(const std::string& name, const std::string& content);

// The folder with the shared instances and expected results, or "" when it is absent.
std::string sharedDir();

// Reads a whole file; "" when it cannot be opened.
std::string readFile(const std::string& path);

}  // namespace sheetnest::testing
