// JSON strings are UTF-8 whatever encoding a name was read in: UTF-8 names as they are, GBK names
// in their UTF-8 form, bytes of neither encoding as U+FFFD; quotes, backslashes and control
// characters escaped. The expected bytes are written out by hand.
#include "output/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheetnest {
namespace {

TEST(JsonTextTest, StringsAreUtf8WhateverTheNamesWereReadIn) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"escapes", "a\"b\\c\n\x01", "\"a\\\"b\\\\c\\u000a\\u0001\""},
        {"UTF-8 kept", "\xe9\x9b\xb6\xe4\xbb\xb6-7", "\"\xe9\x9b\xb6\xe4\xbb\xb6-7\""},
        {"GBK as UTF-8", "\xc1\xe3\xbc\xfe-7", "\"\xe9\x9b\xb6\xe4\xbb\xb6-7\""},
        {"neither: each bad byte U+FFFD", std::string("a\xff") + "b\x80",
         "\"a\xef\xbf\xbd"
         "b\xef\xbf\xbd\""},
        {"a lead byte of no UTF-8 form", "\xc0/", "\"\xef\xbf\xbd/\""},
        {"a surrogate is no UTF-8", "\xed\xa0\x80\xff",
         "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"empty", "", "\"\""},
    };
    for (const Case& c : cases) {
        std::string out;
        appendJsonText(out, c.in);
        EXPECT_EQ(out, c.out) << c.what;
    }
}

}  // namespace
}  // namespace sheetnest
