// The best layout as an SVG picture: the sheet outline, the parts filled with one colour per part
// type and their holes cut out, and the layout length marked.
#pragma once

#include <string>

namespace sheetnest {

class NestJob;

std::string layoutPicture(const NestJob& job);
void writeSvg(const NestJob& job, const std::string& path);

}  // namespace sheetnest
