// The report line of the strip compaction search, in the report encoding, without its line end.
#pragma once

#include <cstdint>
#include <string>

namespace sheetnest {

// "  压缩改进: 时间=<seconds, 2 decimals> 秒,排样长度=<length>,排样效率=<efficiency in %>%"
std::string stripImprovementLine(double seconds, double length, double efficiency);

// Over several sheets: "  压缩改进: 时间=<seconds> 秒,板材数=<sheets>,末张排样长度=<the last
// sheet's used length>,排样效率=<efficiency of the whole layout in %>%"
std::string stripSheetsImprovementLine(double seconds, std::int32_t sheets, double lastLength,
                                       double efficiency);

}  // namespace sheetnest
