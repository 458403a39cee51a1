// The sound libraries' notes about cards go to the log, not to standard error.

#include "standins/voice_engine/sound_card/sound_library_notes.h"

#include "service/foundation/public/log_capture.h"
#include "support/users.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <portaudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Standard error into a scratch file while it lives; what arrived there, read back.
class stderr_catcher {
public:
    stderr_catcher() : scratch_(std::tmpfile()), saved_(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        ::dup2(::fileno(scratch_), STDERR_FILENO);
    }
    ~stderr_catcher()
    {
        restore();
        std::fclose(scratch_);
    }
    std::string text()
    {
        restore();
        std::string all;
        std::rewind(scratch_);
        char buffer[1024];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, scratch_)) > 0;) all.append(buffer, got);
        return all;
    }

private:
    void restore()
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* scratch_;
    int saved_;
};

}  // namespace

TEST(SoundLibraryNotes, PortAudioStartsWithoutWritingToStandardError)
{
    const log_capture log;
    stderr_catcher caught;
    const int started = webrtc::voe::initialize_portaudio_into_log();
    if (started == paNoError) Pa_Terminate();
    EXPECT_EQ(caught.text(), "");
    // What the libraries said, if anything (a machine without cards has them say a lot), is in the log.
    std::istringstream lines(log.lines());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find("sound library: "), std::string::npos) << "[" << line << "]";
    }
}

// A note of ALSA's that holds or ends in line breaks (its PulseAudio plugin's do) is a line of the log
// for each of its lines, each marked as the library's.
TEST(SoundLibraryNotes, EachLineOfANoteIsMarked)
{
    const int started = webrtc::voe::initialize_portaudio_into_log();
    const log_capture log;
    snd_lib_error("pulse.c", 242, "pulse_connect", 0, "PulseAudio: Unable to connect: %s\nand again\n", "refused");
    if (started == paNoError) webrtc::voe::terminate_portaudio();
    EXPECT_EQ(log.lines().find("\n\n"), std::string::npos) << log.lines();
    std::istringstream lines(log.lines());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_NE(line.find("sound library: ALSA pulse.c:242 pulse_connect: "), std::string::npos) << "[" << line << "]";
    EXPECT_EQ(count, 2) << log.lines();
}

// A FIFO in the JACK metadata lock's place: the start goes on at once and says so in the log. Run as a
// user of its own: the tests beside it keep their lock.
TEST(SoundLibraryNotes, AStartWithoutTheJackLockSaysSo)
{
    if (!test_users::can_be_another_user()) GTEST_SKIP() << "only root can run it as a user of its own";
    const pid_t child = test_users::start_as(test_users::kOtherUser - 2, [] {
        const std::string lock_file = "/dev/shm/jack_db-" + std::to_string(::getuid()) + ".lock";
        std::remove(lock_file.c_str());
        if (::mkfifo(lock_file.c_str(), 0600) != 0) return 1;
        const log_capture log;
        const int started = webrtc::voe::initialize_portaudio_into_log();
        if (started == paNoError) webrtc::voe::terminate_portaudio();
        std::remove(lock_file.c_str());
        return log.lines().find("PortAudio starts without the JACK metadata lock: " + lock_file) != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(test_users::finish(child), 0) << "1: no FIFO made, 2: no log line, -1: the start hung";
}
