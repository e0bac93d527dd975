// Writers of the layout drawing and the file replacement they share with the picture.
#pragma once

#include <string>

#include "geometry/part.hpp"

namespace sheetnest {

class NestJob;

void writeLine(const Point& a, const Point& b, std::string& out);
void writeLoop(const Polygon& loop, std::string& out);
void writeLabel(const TextLabel& label, std::string& out);
void writePart(const Part& part, std::string& out);
// The whole drawing of the job's sheet and parts as they lie now.
std::string layoutDrawing(const NestJob& job);

// Replaces the file at `path` by `content` through a temporary file beside it; on failure the
// warning box shows `failureText` (UTF-8) and the run ends.
void writeFileReplacing(const std::string& path, const std::string& content,
                        const char* failureText);

}  // namespace sheetnest
