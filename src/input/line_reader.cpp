#include "input/line_reader.hpp"

#include <sys/stat.h>

#include <cstring>

namespace sheetnest {

LineReader::LineReader(const std::string& path, std::size_t limit)
    : file_(std::fopen(path.c_str(), "rb")), path_(path), limit_(limit) {
    // A folder opens like a file here but has no lines: it is a file that cannot be read.
    struct stat info {};
    if (file_ != nullptr && ::fstat(::fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

LineReader::~LineReader() {
    if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::read(std::string& line) {
    line.clear();
    if (file_ == nullptr) return false;
    while (line.size() < limit_) {
        int c = std::getc(file_);
        if (c == EOF) break;
        if (c == '\r') {
            const int after = std::getc(file_);
            if (after == '\n') {
                c = '\n';
            } else if (after != EOF) {
                std::ungetc(after, file_);
            }
        }
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (line.empty()) return false;
    if (atLineStart_) ++lineNumber_;
    atLineStart_ = line.back() == '\n';
    const std::size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    return true;
}

std::string withoutLineEnd(const std::string& line) {
    if (!line.empty() && line.back() == '\n') return line.substr(0, line.size() - 1);
    return line;
}

}  // namespace sheetnest
