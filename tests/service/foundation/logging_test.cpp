#include "service/foundation/Logging.h"

#include <gtest/gtest.h>

#include <string>

using quorvex::LogStream;

TEST(LogStream, PieceIsAppendedWholeOrNotAtAll)
{
    LogStream stream;
    stream << std::string(LogStream::kSize, 'x');  // would leave no free byte: dropped
    EXPECT_EQ(stream.length(), 0);
    stream << std::string(LogStream::kSize - 2, 'y');
    EXPECT_EQ(stream.length(), LogStream::kSize - 2);
    stream << "ab";  // two bytes free: a two-byte piece does not fit
    EXPECT_EQ(stream.length(), LogStream::kSize - 2);
    stream << "a";
    EXPECT_EQ(stream.length(), LogStream::kSize - 1);
}

TEST(LogStream, NumbersNeedThirtyTwoFreeBytes)
{
    LogStream stream;
    stream << -42 << " " << 0 << " " << 4000000000u << " " << true;
    EXPECT_EQ(std::string(stream.data(), stream.length()), "-42 0 4000000000 1");

    LogStream full;
    full << std::string(LogStream::kSize - 31, 'x');
    full << 7;
    EXPECT_EQ(full.length(), LogStream::kSize - 31);
}
