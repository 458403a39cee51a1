/*
 * Exercises a named mailbox that one side opens as a window and others post messages to, with the
 * socket behind it placed in the runtime folder. Each test points the environment at a scratch
 * folder first, because that decides where the socket goes. The first test follows a name from
 * absent to open to closed; the second covers the fallback folder and the states in which opening
 * is refused.
 */
#include "platform/window_channel.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

using platform::window_channel;
using platform::window_message;

TEST(WindowChannel, PostsReachTheWindowAndNothingElse)
{
    test_support::temp_dir runtime;
    // Declared after the folder, so it is destroyed first: the variable is restored before the
    // folder is removed.
    test_support::scoped_env env("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_FALSE(window_channel::exists("orvantel_video_gui"));
    EXPECT_FALSE(window_channel::post("orvantel_video_gui", {6026, 0, 0, ""}));

    auto window = window_channel::open("orvantel_video_gui");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window_channel::exists("orvantel_video_gui"));
    struct stat info {};
    ASSERT_EQ(::stat(window_channel::socket_path("orvantel_video_gui").c_str(), &info), 0);
    // Group and others have no permission bits on the socket.
    EXPECT_EQ(info.st_mode & 0077, 0u);

    EXPECT_TRUE(window_channel::post("orvantel_video_gui", {6024, 1234567, 1, "orvantel_ring_ab"}));
    // A negative lparam checks that the sign survives the trip.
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
    // Both messages have been taken, so a further receive comes back empty.
    EXPECT_FALSE(window->receive(50));
    // One character over the limit is refused even though the window is open.
    EXPECT_FALSE(window_channel::post("orvantel_video_gui", {1, 0, 0, std::string(window_channel::kMaxText + 1, 'x')}));

    window.reset();
    EXPECT_FALSE(window_channel::exists("orvantel_video_gui"));
}

// Without $XDG_RUNTIME_DIR the mailbox lies in a folder of this user's own in the temporary folder,
// made private; a folder of that name that another user made first, or that anyone may enter, or a
// link in its place, is refused.
TEST(WindowChannel, WithoutARuntimeFolderTheMailboxIsInAPrivateFolderOfOurOwn)
{
    test_support::temp_dir temp;
    test_support::scoped_env tmpdir("TMPDIR", temp.path().c_str());
    test_support::scoped_env no_runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string own = temp.path() + "/orvantel-" + std::to_string(::geteuid());
    ASSERT_EQ(platform::runtime_dir(), own);
    {
        auto window = window_channel::open("orvantel_video_gui");
        ASSERT_TRUE(window);
        struct stat info {};
        ASSERT_EQ(::lstat(own.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(window_channel::socket_path("orvantel_video_gui"), own + "/orvantel_video_gui.window");
    }
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    EXPECT_FALSE(window_channel::open("orvantel_video_gui"));
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    // Giving the folder to another user takes root, so other runs skip this case.
    if (::geteuid() == 0) {  // a folder another user made first
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(window_channel::open("orvantel_video_gui"));
        ASSERT_EQ(::chown(own.c_str(), 0, 0), 0);
    }
    ASSERT_EQ(::rmdir(own.c_str()), 0);
    // The link's target is itself a private folder of this user, so only the link can be the
    // reason for the refusal.
    const std::string elsewhere = temp.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), own.c_str()), 0);
    EXPECT_FALSE(window_channel::open("orvantel_video_gui"));
}

