/*
 * Joins the media side's speech_taps interface to the speech modules: samples from the customer
 * and the agent are passed on to the engine, and reads are answered by the shared VoicePatter
 * instance. The object is created and registered by install_speech_services().
 */
#include "service/actions/speech_services.h"

#include "service/media/speech_taps.h"
#include "service/speech/VoicePatter.h"
#include "service/speech/att_engine.h"

#include <memory>

namespace quorvex {
namespace {

class speech_services : public speech_taps {
public:
    // Lengths are samples here but bytes in the reads below: 160 samples of 16 bits are 320 bytes.
    void push_customer_audio(const int16_t* samples, int count) override { att_engine_push_customer_audio(samples, count); }
    void push_agent_audio(const int16_t* samples, int count) override { att_engine_push_agent_audio(samples, count); }
    int read_local_audio(char* out, int bytes) override { return player_->ReadLocalAudio(out, bytes); }
    int read_call_audio(char* out, int bytes) override { return player_->ReadCallAudio(out, bytes); }
    void stop_voice() override { player_->StopVoice(); }

private:
    // Holding the pointer keeps the player alive for as long as the taps exist.
    const std::shared_ptr<VoicePatter> player_ = VoicePatter::Instance();
};

}  // namespace

void install_speech_services() { set_speech_taps(std::make_shared<speech_services>()); }

}  // namespace quorvex
