#pragma once
// The voice of one call, as the actions and the agent drive it. Addresses and ports are in network
// order; an address and port of 0 and 0 mean the stream's own remote address, or all destinations.

#include "service/media/capture_info_adapter.h"
#include "service/media/stream_param.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

// Modes of open_stream and modify_stream.
enum stream_modes : int32_t {
    kModeEnded = 0,
    kModeTalking = 1,
    kModeListening = 2,
    kModeSending = 3,
    kModeHeld = 4,
};

// Results of the engine set-up, kept in init_result.
enum init_results : int32_t { kInitOk = 0, kInitEngineRefused = -1, kInitNoDevice = -2 };

class audio_stream {
public:
    explicit audio_stream(const stream_param& param);
    virtual ~audio_stream();
    audio_stream(const audio_stream&) = delete;
    audio_stream& operator=(const audio_stream&) = delete;

    virtual int initVoiceEngine() = 0;
    virtual void start_play_agentid(const std::string& file_name) = 0;
    virtual void stop_play_agentid() = 0;
    virtual int open_stream(int mode, uint32_t ip, uint16_t port) = 0;
    virtual void modify_stream(int mode) = 0;
    virtual void close_stream() = 0;
    virtual void open_rec_stream(uint32_t ip, uint16_t port) = 0;
    virtual void close_rec_stream(uint32_t ip, uint16_t port) = 0;
    virtual void open_monit_stream(uint32_t ip, uint16_t port) = 0;
    virtual void close_monit_stream(uint32_t ip, uint16_t port) = 0;
    virtual void start_quality_monitor(std::function<void(float)> callback);
    virtual void stop_quality_monitor();
    virtual void send_data(const char* data, int length) = 0;
    virtual void send_dtmf(int16_t character);
    virtual void set_mute(bool mute);
    virtual uint16_t get_local_port() = 0;
    virtual uint16_t get_rec_local_port() = 0;
    virtual bool is_media_flowing() = 0;
    virtual int start_local_record();

    void set_remote_address(uint32_t ip, uint16_t port);

    int32_t mode = kModeEnded;  // the last mode given to modify_stream
    stream_param param;
    int32_t init_result = kInitOk;
    // Told by the quality monitor's check, on the loop, what happened to the sound device in the call:
    // it would not open, it stopped (its sound server ended, say), it came back, or there is none. The
    // call goes on without it meanwhile.
    enum class sound_device_news { cannot_open, stopped, back, none_found };
    std::function<void(sound_device_news)> on_sound_device;

protected:
    // Called after set_remote_address has stored a new far end.
    virtual void remote_address_changed() {}
};

// A stream over its own voice engine, set up before it is returned; a failed set-up shows in
// init_result and the stream is returned all the same.
std::shared_ptr<audio_stream> make_audio_stream_rtp(const stream_param& param);
std::shared_ptr<audio_stream> make_audio_stream_rtp_with_capture(const stream_param& param, capture_factory factory);

}  // namespace quorvex
