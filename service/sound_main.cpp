// Quorvex_sound: the service's sound process. The service starts it with its end of the control
// channel at a known descriptor; it runs the sound library and the card for the service until the
// channel ends.

#include <sys/stat.h>

#include <cstdio>

#include "standins/voice_engine/sound_card/sound_process.h"
#include "standins/voice_engine/sound_messages.h"

int main()
{
    namespace msg = webrtc::voe::sound_messages;
    struct stat channel {};
    if (::fstat(msg::kChannelFd, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fprintf(stderr, "%s is started by the service, with its control channel at descriptor %d\n",
                     msg::kProgram, msg::kChannelFd);
        return 2;
    }
    webrtc::voe::run_sound_process(msg::kChannelFd);
}
