#pragma once
// Where call audio meets the speech services: the speech-to-text client takes both sides, and the
// speech-script player gives audio for the call and for the agent's earpiece. The services install
// themselves here; without them the audio path only leaves these steps out.

#include <cstdint>
#include <memory>

namespace quorvex {

class speech_taps {
public:
    virtual ~speech_taps() = default;

    virtual void push_customer_audio(const int16_t* samples, int count) = 0;
    virtual void push_agent_audio(const int16_t* samples, int count) = 0;
    // Fill at most bytes of script audio; the number of bytes filled.
    virtual int read_local_audio(char* out, int bytes) = 0;
    virtual int read_call_audio(char* out, int bytes) = 0;
    virtual void stop_voice() = 0;
};

// The process's speech services, read by the audio threads; may be empty.
void set_speech_taps(std::shared_ptr<speech_taps> taps);
std::shared_ptr<speech_taps> current_speech_taps();

}  // namespace quorvex
