#include "input/line_reader.hpp"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "geometry/diagnostics.hpp"

namespace sheetnest {

LineReader::LineReader(const std::string& path, std::size_t limit)
    : file_(std::fopen(path.c_str(), "rb")), path_(path), limit_(limit) {
    // A folder opens like a file here but has no lines: it is a file that cannot be read.
    struct stat info {};
    if (file_ != nullptr && ::fstat(::fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (file_ == nullptr) return;
    // The first four bytes tell the encoding; they are kept for the reads (not sought back to,
    // so that a pipe reads the same).
    for (int i = 0; i < 4; ++i) {
        const int c = std::getc(file_);
        if (c == EOF) break;
        start_.push_back(static_cast<char>(c));
    }
    const TextStart kind = textStartOf(start_);
    startAt_ = kind.markBytes;
    wideEncoding_ = kind.wideEncoding;
}

TextStart textStartOf(std::string_view text) {
    const auto starts = [text](std::string_view prefix) { return text.starts_with(prefix); };
    const auto zero = [text](std::size_t i) { return i < text.size() && text[i] == '\0'; };
    const auto nonZero = [text](std::size_t i) { return i < text.size() && text[i] != '\0'; };
    using namespace std::string_view_literals;
    if (starts("\xEF\xBB\xBF"sv)) return {3, nullptr};
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv)) return {0, "UTF-32"};
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return {0, "UTF-16"};
    // Two ASCII characters in UTF-16 without a byte order mark: no text of a one-byte encoding
    // has a NUL as every second byte.
    if ((nonZero(0) && zero(1) && nonZero(2) && zero(3)) ||
        (zero(0) && nonZero(1) && zero(2) && nonZero(3))) {
        return {0, "UTF-16"};
    }
    return {0, nullptr};
}

int LineReader::next() {
    lastFromStart_ = startAt_ < start_.size();
    if (lastFromStart_) return static_cast<unsigned char>(start_[startAt_++]);
    return std::getc(file_);
}

void LineReader::putBack(int c) {
    // `c` is the byte read last.
    if (lastFromStart_) {
        --startAt_;
    } else {
        std::ungetc(c, file_);
    }
}

LineReader::~LineReader() {
    if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::read(std::string& line) {
    line.clear();
    if (file_ == nullptr) return false;
    while (line.size() < limit_) {
        int c = next();
        if (c == EOF) break;
        if (c == '\r') {
            const int after = next();
            if (after == '\n') {
                c = '\n';
            } else if (after != EOF) {
                putBack(after);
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
