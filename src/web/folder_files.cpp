/*
 * Wraps the system's file calls so that failures come back as false, an empty value or an unset
 * one. Writing goes through a temporary file and a rename, which lets the two readers open the
 * same path at any moment and find one whole version. The folder functions rest on std::filesystem
 * with error codes.
 */
#include "web/folder_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace sheetnest::web {

namespace fs = std::filesystem;

bool writeAtomically(const std::string& path, const std::string& content) {
    std::random_device random;
    // Beside the target, because a rename cannot cross file systems; process id and random number
    // keep writers apart, and O_EXCL refuses a name already there.
    const std::string temporary =
        path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(random());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < content.size()) {
        // A write may take only part of the bytes; the loop goes on from there.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so that the new name does not reach the disk ahead of its content.
    const bool written = done == content.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::string lastLine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info {};
    std::string tail;
    if (::fstat(fd, &info) == 0) {
        // At most the last 8192 bytes are read, so the cost does not grow with the file.
        const off_t from = info.st_size > 8192 ? info.st_size - 8192 : 0;
        tail.resize(static_cast<std::size_t>(info.st_size - from));
        const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
        tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    // Only a line with its newline is complete.
    const std::size_t end = tail.rfind('\n');
    if (end == std::string::npos) return "";
    // The newline before the last one bounds the line: in "a\nbc\n" end is 4 and start 1, which
    // gives "bc".
    const std::size_t start = tail.rfind('\n', end == 0 ? 0 : end - 1);
    if (end == 0) return "";
    return start == std::string::npos || start >= end ? tail.substr(0, end)
                                                      : tail.substr(start + 1, end - start - 1);
}

bool makeFolders(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // Asks for the outcome, as create_directories also returns false when the folder exists
    // already.
    return fs::is_directory(path, error);
}

std::vector<std::string> subfolders(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path, error)) {
        // is_directory follows links, so links to folders are ruled out separately.
        if (entry.is_directory(error) && !entry.is_symlink(error))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

void removeTree(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);  // removes links themselves, never what they point to
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // Resolves "." and ".." by text alone: "/a/b/../c" becomes "/a/c".
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace sheetnest::web
