#pragma once
// The process's speech-to-text engine as the agent and the recording mixer call it. Direction 0 is
// the agent's microphone, 1 the customer. See ATTEngine.h for how it works.

#include <cstdint>
#include <functional>
#include <string>

namespace quorvex {

using att_result_callback = std::function<void(int32_t direction, const std::string& text)>;

// 1 started; -1 already running; -2 to -7 a voice detector could not be made or set up.
int att_engine_start();
void att_engine_stop();
void att_engine_set_request_name(const std::string& name);
void att_engine_set_state(bool agent, bool customer);
void att_engine_set_audio_transfer(int32_t transport);  // 0 UDP, anything else TCP
void att_engine_set_cut_time(int32_t ms);               // below 500 ignored
// Replaces the callback; an empty one removes it, waiting for a call in progress.
void att_engine_set_result_callback(att_result_callback callback);
void att_engine_push_agent_audio(const int16_t* samples, int32_t count);
void att_engine_push_customer_audio(const int16_t* samples, int32_t count);

}  // namespace quorvex
