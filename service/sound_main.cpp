// Quorvex_sound: the service's sound process. The service starts it with its end of the control
// channel at a known descriptor; it runs the sound library and the card for the service until the
// channel ends.

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "standins/voice_engine/sound_card/sound_process.h"
#include "standins/voice_engine/sound_messages.h"

int main(int argc, char** argv)
{
    namespace msg = webrtc::voe::sound_messages;
    // Ends with the service's thread that started it, even stopped or hung: never left behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc > 1 && ::getppid() != static_cast<pid_t>(std::atol(argv[1]))) return 0;  // the service ended meanwhile
    struct stat channel {};
    if (::fstat(msg::kChannelFd, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fprintf(stderr, "%s is started by the service, with its control channel at descriptor %d\n",
                     msg::kProgram, msg::kChannelFd);
        return 2;
    }
    webrtc::voe::run_sound_process(msg::kChannelFd);
}
