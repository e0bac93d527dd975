// The log of the report: every way it can fail to take a line ends the run with status 1 and a
// message naming the log and the reason, never a hang, a silent death or a half-written line.
#include "driver/report_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

namespace fs = std::filesystem;

const std::string kLine(99, 'x');  // with its line end, 100 bytes

class ReportLogDeathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("sheetnest-log-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string at(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

// The statement of a death test, with the console (standard output) sent to `console`; an error
// it raises ends the process as it ends the program.
void withConsole(const char* console, const std::function<void()>& statement) {
    setTextEncoder(nullptr);
    setWarningSink(nullptr);
    std::fflush(stdout);
    const int fd = ::open(console, O_WRONLY);
    ::dup2(fd, STDOUT_FILENO);
    testing::runOrExit(statement);
}

void withQuietConsole(const std::function<void()>& statement) {
    withConsole("/dev/null", statement);
}

// Opens the log and writes `lines` lines to it.
void openAndWrite(ReportLog& log, const std::string& path, int lines) {
    log.open(path);
    for (int i = 0; i < lines; ++i)
        log.write(kLine);
    log.close();
}

TEST_F(ReportLogDeathTest, ALogThatCannotTakeALineNamesItselfAndTheReason) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void()> statement;
        std::string message;  // a regular expression
    };
    const std::vector<Case> cases = {
        {"a missing folder",
         [this] {
             ReportLog log;
             openAndWrite(log, at("no/Log.txt"), 1);
         },
         "report2 file open error! \".*/no/Log\\.txt\": No such file or directory\n"},
        {"a folder",
         [this] {
             ReportLog log;
             openAndWrite(log, folder_.string(), 1);
         },
         "report2 file open error! \".*sheetnest-log-[0-9]+\": Is a directory\n"},
        {"a full device",
         [] {
             ReportLog log;
             openAndWrite(log, "/dev/full", 1);
         },
         "report2 file write error! \"/dev/full\": No space left on device\n"},
        // Opening a pipe for writing waits for its reader: with none, that was for ever.
        {"a pipe nobody reads",
         [this] {
             ReportLog log;
             openAndWrite(log, at("fifo"), 1);
         },
         "report2 file open error! \".*/fifo\": No such device or "
         "address\\(没有进程读取该管道\\)\n"},
        // A reader that goes away killed the process with SIGPIPE, without a word.
        {"a reader that goes away",
         [this] {
             const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
             ReportLog log;
             log.open(at("fifo"));
             log.write(kLine);
             ::close(reader);
             log.write(kLine);
         },
         "report2 file write error! \".*/fifo\": Broken pipe\n"},
        // A reader that never reads: once the pipe is full, a write waited for ever.
        {"a reader that takes nothing",
         [this] {
             const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
             ReportLog log(std::chrono::milliseconds(200));
             openAndWrite(log, at("fifo"), 100000);
         },
         "report2 file write error! \".*/fifo\": 管道的读取方已0\\.2秒没有读取\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(withQuietConsole(c.statement), ::testing::ExitedWithCode(1),
                    "^" + c.message + "$");
    }
}

TEST_F(ReportLogDeathTest, AFullDiskLeavesOnlyWholeLinesAfterTheEarlierOnes) {
    const std::string path = at("Log.txt");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("an earlier run\n", f);
        std::fclose(f);
    }
    // Files may not grow beyond 4,000 bytes: the 40th line is cut after 85 of its bytes.
    EXPECT_EXIT(withQuietConsole([&] {
                    signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{4000, 4000};
                    setrlimit(RLIMIT_FSIZE, &limit);
                    ReportLog log;
                    openAndWrite(log, path, 100);
                }),
                ::testing::ExitedWithCode(1),
                "^report2 file write error! \".*/Log\\.txt\": File too large\n$");
    std::string expected = "an earlier run\n";
    while (expected.size() + kLine.size() + 1 <= 4000)
        expected += kLine + "\n";
    EXPECT_EQ(testing::readFile(path), expected);
}

TEST_F(ReportLogDeathTest, AConsoleThatCannotTakeALineEndsTheRun) {
    EXPECT_EXIT(withConsole("/dev/full",
                            [this] {
                                ReportLog log;
                                log.open(at("Log.txt"));
                                log.write(kLine);
                            }),
                ::testing::ExitedWithCode(1),
                "^report2 console write error! standard output: No space left on device\n$");
}

}  // namespace
}  // namespace sheetnest
