// The report line of the strip compaction search, in the report encoding, without its line end.
#pragma once

#include <string>

namespace sheetnest {

// "  压缩改进: 时间=<seconds, 2 decimals> 秒,排样长度=<length>,排样效率=<efficiency in %>%"
std::string stripImprovementLine(double seconds, double length, double efficiency);

}  // namespace sheetnest
