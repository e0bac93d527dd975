// The web app's few file operations: whole files read and written atomically, folders made.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sheetnest::web {

// Replaces `path` by `content` through a temporary file beside it and a rename, so a reader
// never sees half a file. False on failure.
bool writeAtomically(const std::string& path, const std::string& content);
// The whole file; unset when it cannot be read. Links are not followed.
std::optional<std::string> readWhole(const std::string& path);
// The last complete line of a file that grows by whole lines; "" when none.
std::string lastLine(const std::string& path);
// Makes the folder (and those above it); false on failure.
bool makeFolders(const std::string& path);
// The names of the subfolders of `path`.
std::vector<std::string> subfolders(const std::string& path);
// Removes a folder and all it holds, never following a link.
void removeTree(const std::string& path);
// `path` made absolute against the current directory.
std::string absolutePath(const std::string& path);

}  // namespace sheetnest::web
