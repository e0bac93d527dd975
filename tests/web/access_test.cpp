// Who may use the web app and which upload names it takes.
#include "web/access.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sheetnest::web {
namespace {

TEST(UploadNames, OnlyPlainNamesThatStayInTheJobFolder) {
    struct Case {
        const char* name;
        bool taken;
    };
    // Single dots inside a name are fine, as `a.b.c.dxf` shows, but a doubled dot is refused even
    // in `plate..dxf`, where it climbs no folder. Separators of both kinds are refused whatever
    // the platform.
    const Case cases[] = {
        {"plate.dxf", true},
        {"my bracket (2).DXF", true},
        {"零件.dxf", true},
        {"a.b.c.dxf", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../plate.dxf", false},
        {"..\\plate.dxf", false},
        {"sub/plate.dxf", false},
        {"/etc/passwd", false},
        {"C:\\parts\\plate.dxf", false},
        {"plate..dxf", false},
        {".hidden.dxf", false},
        {"line\nbreak.dxf", false},
        {"tab\tcount.dxf", false},
        {"\"quoted\".dxf", false},
    };
    // An empty fault text means that the name is taken.
    for (const Case& c : cases) {
        EXPECT_EQ(uploadNameFault(c.name).empty(), c.taken) << '"' << c.name << '"';
    }
    EXPECT_FALSE(uploadNameFault(std::string(201, 'a')).empty());
    // The refusal has to quote the name, so that a user who sent several files can tell which one
    // it means.
    EXPECT_NE(uploadNameFault("../x.dxf").find("../x.dxf"), std::string::npos);
}

TEST(Loopback, OnlyThisMachinesOwnAddresses) {
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "::1", "[::1]"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"0.0.0.0", "10.0.0.5", "192.168.1.2", "::", "example.org", "128.0.0.1",
                             "127.0.0.1.evil", ""})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

TEST(Token, BearerHeaderOrQueryAndNothingElse) {
    const std::string token = makeToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The set drops duplicates, so a size of 20 after 20 insertions proves that no two tokens were
    // equal.
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i)
        tokens.insert(makeToken());
    EXPECT_EQ(tokens.size(), 20u);

    // The scheme in any case (HTTP's schemes are case-insensitive), one or more blanks after it.
    for (const char* scheme : {"Bearer ", "bearer ", "BEARER ", "Bearer  "})
        EXPECT_TRUE(tokenMatches(token, scheme + token, "")) << scheme;
    EXPECT_TRUE(tokenMatches(token, "", token));
    EXPECT_FALSE(tokenMatches(token, "", ""));
    EXPECT_FALSE(tokenMatches(token, "Bearer ", ""));
    EXPECT_FALSE(tokenMatches(token, "Bearer", ""));
    EXPECT_FALSE(tokenMatches(token, "Bearer" + token, ""));
    // One digit short and then one digit too many: the whole token has to match, not a prefix or a
    // suffix of it.
    EXPECT_FALSE(tokenMatches(token, "Bearer " + token.substr(1), ""));
    EXPECT_FALSE(tokenMatches(token, "Bearer " + token + "0", ""));
    EXPECT_FALSE(tokenMatches(token, "Basic " + token, ""));
    EXPECT_FALSE(tokenMatches(token, "", token.substr(0, 31)));
    // A wrong header is not made good by a right query.
    EXPECT_FALSE(tokenMatches(token, "Bearer nope", token));
}

}  // namespace
}  // namespace sheetnest::web
