// The sound libraries' notes about cards go to the log, not to standard error.

#include "standins/voice_engine/sound_library_notes.h"

#include "service/foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <portaudio.h>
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
        EXPECT_NE(line.find("sound library: "), std::string::npos) << line;
    }
}
