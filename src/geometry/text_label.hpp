// A text carried into the layout drawing: position, angle in degrees and height.
#pragma once

#include <string>
#include <string_view>

namespace sheetnest {

// Copies at most `limit` bytes of `text`: the fixed name and label fields cut, never overflow.
inline std::string cutTo(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

struct TextLabel {
    static constexpr std::size_t kTextLimit = 55;

    std::string text;
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;  // degrees
    double height = 0.0;

    void setText(std::string_view t) { text = cutTo(t, kTextLimit); }
};

}  // namespace sheetnest
