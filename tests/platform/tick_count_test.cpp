/*
 * Checks that a second tick reading is no smaller than the first.
 */
#include "platform/tick_count.h"

#include <gtest/gtest.h>

TEST(TickCount, NeverGoesBackwards)
{
    const uint64_t first = platform::tick_count();
    EXPECT_GE(platform::tick_count(), first);
}
