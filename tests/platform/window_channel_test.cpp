#include "platform/window_channel.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::window_channel;
using platform::channel_message;

TEST(WindowChannel, PostsReachTheWindowAndNothingElse)
{
    test_support::temp_dir runtime;
    test_support::scoped_env env("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_FALSE(window_channel::exists("orvantel_video_gui"));
    EXPECT_FALSE(window_channel::post("orvantel_video_gui", {6026, 0, 0, ""}));

    auto window = window_channel::open("orvantel_video_gui");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window_channel::exists("orvantel_video_gui"));
    struct stat info {};
    ASSERT_EQ(::stat(window_channel::socket_path("orvantel_video_gui").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    EXPECT_TRUE(window_channel::post("orvantel_video_gui", {6024, 1234567, 1, "orvantel_ring_ab"}));
    EXPECT_TRUE(window_channel::post("orvantel_video_gui", {6030, 300, -400, ""}));
    auto first = window->receive(5000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, 6024u);
    EXPECT_EQ(first->wparam, 1234567u);
    EXPECT_EQ(first->lparam, 1);
    EXPECT_EQ(first->text, "orvantel_ring_ab");
    auto second = window->receive(5000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->lparam, -400);
    EXPECT_FALSE(window->receive(50));
    EXPECT_FALSE(window_channel::post("orvantel_video_gui", {1, 0, 0, std::string(window_channel::kMaxText + 1, 'x')}));

    window.reset();
    EXPECT_FALSE(window_channel::exists("orvantel_video_gui"));
}
