// Fatal stops write their message to standard error and abort.
#include "common/fatal.hpp"

#include <gtest/gtest.h>

namespace vorx {
namespace {

TEST(FatalStopDeathTest, WritesTheMessageAndAborts) {
    EXPECT_EXIT(fatal_stop("Failed to create host tensor"), ::testing::KilledBySignal(SIGABRT),
                "^Failed to create host tensor\n$");
}

} // namespace
} // namespace vorx
