#pragma once
// The media parameters of one call. A default-made record reads the sound and recording settings of
// Config.ini, and sets the two process-wide gains on the way.

#include "service/foundation/codec_table.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quorvex {

class ini_file;

// Local recording: nothing, one mixed file, the two sides apart, or both.
enum rec_modes : int32_t { kRecNone = 0, kRecMixed = 1, kRecSides = 2, kRecBoth = 3 };

struct stream_param {
    uint16_t local_port = 0;
    uint32_t remote_ip = 0;    // network order
    uint16_t remote_port = 0;  // network order
    uint32_t proxy_ip = 0;     // network order
    uint16_t proxy_port = 0;   // network order
    codec_descriptor cod = find_codec("G729");
    int32_t span = 60;  // ms per packet; the engine set-up derives it from the codec
    bool redundancy = false;
    std::string agent_id;
    bool rtp = false;  // plain RTP; false: the four-byte counter framing
    int32_t rec_mode = kRecNone;
    std::string rec_file_base_name;
    std::string rec_path;
    bool send_heart_beat = true;
    bool keep_alive = true;
    std::string playback_dev_name;  // wanted device, a name prefix
    std::string capture_dev_name;
    bool detect_framing = false;  // learn the framing from received packet sizes
    int32_t spare1 = 0;
    int16_t spare2 = 0;
    int32_t cache_param1 = 0;
    int32_t cache_param2 = 0;
    bool audio_cache_limit = false;
    bool local_record = true;  // record locally whenever the call stream becomes active
    // Told, in words for the agent, when a local recording cannot be made; may be empty.
    std::function<void(const std::string& why)> on_record_error;

    stream_param();                         // reads <data folder>/Config.ini
    explicit stream_param(ini_file& config);

    // "[local_port=..., remote_ip=..., ...]" as the stream's construction log shows it.
    std::string to_string() const;
};

// Gains applied by the recording mixer: to the agent's microphone and to the far end before playout.
// Written on the loop thread by each default-made stream_param, read by the audio threads.
float microphone_gain();
float earphone_gain();

}  // namespace quorvex
