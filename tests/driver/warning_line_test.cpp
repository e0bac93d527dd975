// The warnings of several processes on one standard error: each stays one whole line, however
// the processes' writes fall.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "driver/platform.hpp"
#include "geometry/diagnostics.hpp"

namespace sheetnest {
namespace {

// The text process `p` warns with: long enough that the writers overlap, each text its own.
std::string textOf(int p) {
    // The letter follows the process number, 'a' for 0 up to 'd' for 3, so a fragment in a torn
    // line shows which process wrote it.
    return "process " + std::to_string(p) + " " + std::string(300, static_cast<char>('a' + p));
}

TEST(WarningLineTest, WarningsOfProcessesSharingAPipeNeverRunTogether) {
    constexpr int kProcesses = 4;
    constexpr int kWarnings = 2000;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            installPlatform(Encoding::Utf8);
            const std::string text = textOf(p);
            for (int i = 0; i < kWarnings; ++i)
                warn(text);
            // Leaves without exit handlers or a flush of the stdio buffers copied by fork, and
            // without running on into the parent's half of the test.
            std::_Exit(0);
        }
        children.push_back(child);
    }
    ::close(fds[1]);
    // The read loop ends at end of file, which comes only when no write end is open: the parent's
    // own is closed above, the children's go as they exit.
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Waiting comes after draining: 4 x 2000 lines of some 320 bytes are about 2.5 MB, and
    // children blocked on a full pipe would never exit.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::map<std::string, int> count;
    std::size_t from = 0;
    for (std::size_t end; (end = all.find('\n', from)) != std::string::npos; from = end + 1)
        ++count[all.substr(from, end - from)];
    // `from` stands just past the last line end, so it equals the size only when no unended text
    // follows.
    EXPECT_EQ(from, all.size()) << "the output ends inside a line";
    std::map<std::string, int> expected;
    for (int p = 0; p < kProcesses; ++p)
        expected["Warning! " + textOf(p)] = kWarnings;
    EXPECT_EQ(count.size(), expected.size()) << "lines that ran together";
    // Equal counts also rule out lost or repeated warnings, which leave the number of distinct
    // lines at four.
    EXPECT_TRUE(count == expected);
}

}  // namespace
}  // namespace sheetnest
