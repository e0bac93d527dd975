// Replacing the layout drawing: a write that fails in any of its steps ends the run with the
// warning (naming the file and the reason) and status 1 and leaves the previous file as it was,
// with no temporary file beside it; a write that succeeds leaves only the new file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "output/layout_drawing.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

namespace fs = std::filesystem;

const char* const kFailureText = "排样文件输出失败!";
constexpr Msg kFailure = Msg::LayoutWriteFailed;
const std::string kPrevious = "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";

class WriterFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("sheetnest-writer-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder_;
};

// Runs the write in a child process, after `prepare` (also in the child).
[[noreturn]] void writeAndExit(const std::string& path, const std::string& content,
                               const std::function<void()>& prepare) {
    setTextEncoder(nullptr);
    setWarningSink(nullptr);
    if (prepare) prepare();
    testing::runOrExit([&] { writeFileReplacing(path, content, kFailure); });
    std::exit(0);
}

TEST_F(WriterFailureTest, EveryFailingStepKeepsThePreviousFileAndLeavesNoTemporaryFile) {
    struct Case {
        const char* name;
        std::string target;             // relative to the folder
        bool previous;                  // a previous file stands at the target
        bool folderAtTarget;            // a folder stands at the target
        std::function<void()> prepare;  // in the child, before the write
        std::string content;
        const char* reason;  // the system's reason, after the file's name
    };
    const std::string longName = std::string(247, 'L') + ".dxf";  // no room for ".tmp<pid>"
    const std::vector<Case> cases = {
        // the temporary file cannot be made: its folder is missing
        {"missing folder", "missing/Layout.dxf", false, false, nullptr, "drawing",
         "No such file or directory"},
        // nor when its name would be longer than a file name can be
        {"name too long for the temporary file", longName, true, false, nullptr, "drawing",
         "File name too long"},
        // the write stops half way: files may not grow beyond 4 KB
        {"write stops half way", "Layout.dxf", true, false,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         std::string(100000, 'x'), "File too large"},
        // the rename fails: a folder stands where the file would go
        {"target is a folder", "Layout.dxf", false, true, nullptr, "drawing", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path target = folder_ / c.target;
        if (c.previous) {
            std::FILE* f = std::fopen(target.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(kPrevious.c_str(), f);
            std::fclose(f);
        }
        if (c.folderAtTarget) fs::create_directories(target / "inside");
        const std::vector<std::string> before = names();
        EXPECT_EXIT(writeAndExit(target.string(), c.content, c.prepare),
                    ::testing::ExitedWithCode(1),
                    std::string("^Warning! ") + kFailureText + " \"" + target.string() +
                        "\": " + c.reason + "\n$");
        if (c.previous) {
            EXPECT_EQ(testing::readFile(target.string()), kPrevious);
        }
        if (c.folderAtTarget) {
            EXPECT_TRUE(fs::is_directory(target / "inside"));
        }
        EXPECT_EQ(names(), before);  // no temporary file left
    }
}

TEST_F(WriterFailureTest, SuccessfulWriteReplacesTheFileAndLeavesNoTemporaryFile) {
    const fs::path target = folder_ / "Layout.dxf";
    writeFileReplacing(target.string(), kPrevious, kFailure);
    EXPECT_EQ(testing::readFile(target.string()), kPrevious);
    writeFileReplacing(target.string(), "second", kFailure);
    EXPECT_EQ(testing::readFile(target.string()), "second");
    EXPECT_EQ(names(), std::vector<std::string>{"Layout.dxf"});
}

}  // namespace
}  // namespace sheetnest
