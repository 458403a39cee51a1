// The audio-device tests on whatever sound devices this machine has (often none): the lists always
// begin with the two default entries and are replaced, never appended to; a test is stopped by the
// stop call and by the release, also when its device cannot be opened.

#include "standins/sonvera/audio_device_test.h"

#include "support/users.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace audioDeviceTest;

TEST(Sonvera, NothingAnswersBeforeInitialisation)
{
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(GetAudioRecordDeviceList(names), -1);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    TestNote note;
    note.outcome = TestNote::kRunning;
    EXPECT_EQ(TestAudioPlayOutDevice("any", &note), -1);
    EXPECT_EQ(note.outcome, TestNote::kNotStarted);
    EXPECT_EQ(GetTestAudioLevel(), 0);
    EXPECT_EQ(RelaseAudioDeviceTest(), -1);
}

TEST(Sonvera, ListsBeginWithTheDefaultsAndAreReplaced)
{
    ASSERT_EQ(InitAudioDeviceTest("Default device", "Default call device"), 0);
    std::vector<std::string> capture{"stale entry"};
    ASSERT_EQ(GetAudioRecordDeviceList(capture), 0);
    ASSERT_GE(capture.size(), 2u);
    EXPECT_EQ(capture[0], "Default device");
    EXPECT_EQ(capture[1], "Default call device");
    const size_t first = capture.size();
    ASSERT_EQ(GetAudioRecordDeviceList(capture), 0);
    EXPECT_EQ(capture.size(), first);
    std::vector<std::string> playback;
    ASSERT_EQ(GetAudioPlayOutDeviceList(playback), 0);
    EXPECT_EQ(playback.front(), "Default device");
    EXPECT_EQ(RelaseAudioDeviceTest(), 0);
}

TEST(Sonvera, TestsStopOnRequestAndOnRelease)
{
    ASSERT_EQ(InitAudioDeviceTest("d", "c"), 0);
    EXPECT_EQ(StopTestAudioDevice(), 0);  // nothing running
    TestNote note;
    const int tone = TestAudioPlayOutDevice("no such speaker", &note);  // the default device, when there is one
    EXPECT_EQ(tone == 0, note.outcome == TestNote::kRunning);
    EXPECT_NE(note.outcome, TestNote::kNotStarted);
    EXPECT_EQ(StopTestAudioDevice(), 0);
    const int loop = TestAudioRecordDevice("d", "c");
    EXPECT_TRUE(loop == 0 || loop == -1);
    EXPECT_EQ(RelaseAudioDeviceTest(), 0);
    EXPECT_EQ(StopTestAudioDevice(), 0);
}

// A start of the user's that never ends (here: the JACK metadata lock held) holds the dialog's thread
// only a while; the devices are then listed all the same. Run as a user of its own: the held lock
// must not hold the starts of the tests beside it.
TEST(Sonvera, AStartThatNeverEndsHoldsTheDialogOnlyAWhile)
{
    if (!test_users::can_be_another_user()) GTEST_SKIP() << "only root can run it as a user of its own";
    const pid_t child = test_users::start_as(test_users::kOtherUser - 1, [] {
        const std::string lock_file = "/dev/shm/jack_db-" + std::to_string(::getuid()) + ".lock";
        const int stuck = ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (stuck < 0 || ::flock(stuck, LOCK_EX) != 0) return 1;
        std::vector<std::string> names;
        const bool listed = InitAudioDeviceTest("d", "c") == 0 && GetAudioPlayOutDeviceList(names) == 0;
        RelaseAudioDeviceTest();
        return listed ? 0 : 2;
    });
    EXPECT_EQ(test_users::finish(child), 0) << "-1: the start did not end";
}
