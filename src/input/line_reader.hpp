// Line input of a text file as a C line buffer of a fixed size holds it: a read takes at most
// `limit` characters and stops after the line end, which it keeps. A longer line is split and its
// remainder comes with the next read. CR LF counts as one line end character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sheetnest {

class LineReader {
  public:
    LineReader(const std::string& path, std::size_t limit);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // Reads the next piece into `line` (line end kept as '\n'; bytes after a NUL byte dropped, as a
    // C string would end there). False at the end of the file.
    bool read(std::string& line);
    // The number of the physical line the last read came from, counting from 1.
    std::int64_t lineNumber() const { return lineNumber_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::size_t limit_;
    std::int64_t lineNumber_ = 0;
    bool atLineStart_ = true;
};

// The line without its line end, if it has one.
std::string withoutLineEnd(const std::string& line);

}  // namespace sheetnest
