#include "driver/strip_memory.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace sheetnest {
namespace {

TEST(StripMemoryTest, AJobThatTheProcessesHereCannotHoldIsRefusedWithTheFigures) {
    // 9,000 parts: 32 bytes a pair, 2.592 GB and 30 MB a process.
    EXPECT_NEAR(stripSearchBytes(9000), 2.622e9, 1e6);
    const std::string message = testing::errorOf([] { checkStripMemory(9000, 10, 24.2e9); });
    EXPECT_NE(message.find("26.2 GB"), std::string::npos) << message;
    EXPECT_NE(message.find("9000"), std::string::npos) << message;
    EXPECT_NE(message.find("24.2 GB"), std::string::npos) << message;
    // Fewer processes fit; a job of 3,000 parts on ten of them too; unknown memory is not checked.
    EXPECT_EQ(testing::errorOf([] { checkStripMemory(9000, 9, 24.2e9); }), "(no error)");
    EXPECT_EQ(testing::errorOf([] { checkStripMemory(3000, 10, 24.2e9); }), "(no error)");
    EXPECT_EQ(testing::errorOf([] { checkStripMemory(1000000, 10, -1); }), "(no error)");
}

TEST(StripMemoryTest, TheMachineSaysHowMuchIsFree) {
    // Linux tells MemAvailable; any machine this runs on has some memory free.
    EXPECT_GT(availableBytes(), 0);
}

}  // namespace
}  // namespace sheetnest
