// Line input of a text file as a C line buffer of a fixed size holds it: a read takes at most
// `limit` characters and stops after the line end, which it keeps. A longer line is split and its
// remainder comes with the next read. CR LF counts as one line end character.
//
// The text is read as bytes of a one-byte encoding (GBK or UTF-8): a UTF-8 byte order mark at the
// start is skipped, and a file in UTF-16 or UTF-32 (with its byte order mark, or UTF-16 without one
// whose first characters are ASCII) is recognised so that the reader can refuse it by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sheetnest {

// What the first bytes of a text file tell of its encoding.
struct TextStart {
    std::size_t markBytes = 0;           // of a UTF-8 byte order mark, to be skipped
    const char* wideEncoding = nullptr;  // "UTF-16" or "UTF-32" for such text, else nullptr
};

// The encoding the first (up to) four bytes of a file show.
TextStart textStartOf(std::string_view text);

// `s` without the blanks and tabs at either end.
inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

class LineReader {
  public:
    LineReader(const std::string& path, std::size_t limit);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // "UTF-16" or "UTF-32" when the file is text in one of those encodings, else nullptr.
    const char* wideEncoding() const { return wideEncoding_; }
    const std::string& path() const { return path_; }

    // Reads the next piece into `line` (line end kept as '\n'; bytes after a NUL byte dropped, as a
    // C string would end there). False at the end of the file.
    bool read(std::string& line);
    // The number of the physical line the last read came from, counting from 1.
    std::int64_t lineNumber() const { return lineNumber_; }

  private:
    int next();
    void putBack(int c);

    std::FILE* file_ = nullptr;
    const char* wideEncoding_ = nullptr;
    std::string start_;  // bytes looked at before the first read and not yet read
    std::size_t startAt_ = 0;
    bool lastFromStart_ = false;
    std::string path_;
    std::size_t limit_;
    std::int64_t lineNumber_ = 0;
    bool atLineStart_ = true;
};

// The line without its line end, if it has one.
std::string withoutLineEnd(const std::string& line);

}  // namespace sheetnest
