// The message catalogue: both languages of every message take the same arguments, arguments go in
// as the bytes they are while the fixed text is encoded, and docs/messages.md lists every key.
#include "geometry/messages.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "geometry/diagnostics.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

std::multiset<std::string> placeholders(const std::string& text) {
    std::multiset<std::string> found;
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9' &&
            text[at + 2] == '}')
            found.insert(text.substr(at, 3));
    }
    return found;
}

TEST(MessagesTest, EveryMessageHasBothLanguagesWithTheSameArguments) {
    const std::set<std::string> kinds = {"Report", "Warning",  "Error", "Console",
                                         "Text",   "Progress", "Help"};
    const std::set<std::string> statuses = {"-", "0", "1", "2"};
    ASSERT_GT(messageCount(), 100);
    for (std::int32_t i = 0; i < messageCount(); ++i) {
        const MessageEntry& e = messageEntry(static_cast<Msg>(i));
        SCOPED_TRACE(e.key);
        EXPECT_TRUE(kinds.count(e.kind)) << e.kind;
        EXPECT_TRUE(statuses.count(e.status)) << e.status;
        EXPECT_STRNE(e.zh, "");
        EXPECT_STRNE(e.en, "");
        // The same arguments in both; only the two oldest messages keep their Chinese text
        // without the path (the English one names it).
        const std::string key = e.key;
        if (key != "PartFileUnreadable" && key != "PartListUnreadable") {
            EXPECT_EQ(placeholders(e.zh), placeholders(e.en));
        }
        // the English text is ASCII (the Chinese one carries the non-ASCII characters)
        for (const char* c = e.en; *c != '\0'; ++c)
            EXPECT_LT(static_cast<unsigned char>(*c), 0x80) << e.en;
    }
}

TEST(MessagesTest, ArgumentsAreBytesAndTheFixedTextIsEncoded) {
    // An encoder that marks what it encoded: the fixed pieces, never the path.
    setTextEncoder([](std::string_view utf8) {
        std::string marked(1, '<');
        marked.append(utf8);
        marked += '>';
        return marked;
    });
    const std::string path = "\xC1\xE3{1}.dxf";  // bytes that must not be touched, nor filled
    EXPECT_EQ(say(Msg::DrawingUnreadable, {path}), "<零件\">" + path + "<\"读取失败!>");
    {
        const testing::InLanguage english(Language::En);
        EXPECT_EQ(say(Msg::DrawingUnreadable, {path}),
                  "<cannot read the drawing \">" + path + "<\">");
        EXPECT_EQ(say(Msg::ReportNeighbour, {3, "42.5", "0.75"}),
                  "<  neighbour order >3<: layout length=>42.5<, efficiency=>0.75");
    }
    setTextEncoder(nullptr);
    // numbers, and the default (Chinese) report line byte for byte
    EXPECT_EQ(say(Msg::ReportNeighbour, {3, "42.5", "0.75"}),
              "  第3个邻域序列:排样长度=42.5,排样效率=0.75");
    EXPECT_EQ(messageText(Msg::ReportBest, Language::En, {"10", "75"}),
              "  best layout length=10, best efficiency=75%");
}

TEST(MessagesTest, TheDocumentListsEveryMessageInBothLanguages) {
    const std::string doc =
        testing::readFile(std::string(SHEETNEST_SOURCE_DIR) + "/docs/messages.md");
    ASSERT_FALSE(doc.empty());
    for (std::int32_t i = 0; i < messageCount(); ++i) {
        const MessageEntry& e = messageEntry(static_cast<Msg>(i));
        const bool listed = doc.find(std::string("| ") + e.key + " |") != std::string::npos ||
                            doc.find(std::string("### ") + e.key + " ") != std::string::npos;
        EXPECT_TRUE(listed) << e.key;
        // the first line of each text, as the table shows it
        std::string zh = e.zh, en = e.en;
        zh = zh.substr(0, zh.find('\n'));
        en = en.substr(0, en.find('\n'));
        EXPECT_NE(doc.find(zh), std::string::npos) << e.key;
        EXPECT_NE(doc.find(en), std::string::npos) << e.key;
    }
}

}  // namespace
}  // namespace sheetnest
