#pragma once
// The audio stream of a call over its own voice engine: a call channel to the far end and a
// recording/monitor channel that carries a mixed copy of the call to recording servers and
// supervisors, each on a UDP transport of its own, with the recording mixer between them.

#include "service/media/audio_process.h"
#include "service/media/audio_stream.h"
#include "service/media/rtp_transport.h"
#include "standins/voice_engine/common_types.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace webrtc {
class VoiceEngine;
class VoEBase;
class VoECodec;
class VoEAudioProcessing;
class VoEVolumeControl;
class VoEDtmf;
class VoERTP_RTCP;
class VoENetwork;
class VoEFile;
class VoEVideoSync;
class VoEHardware;
class VoEExternalMedia;
class VoENetEqStats;
}  // namespace webrtc

namespace quorvex {

class audio_stream_rtp : public audio_stream {
public:
    // The quality check's period; tests shorten it. The check runs as a timer task (in the service,
    // on the loop), not on a thread of its own.
    static constexpr int kQualityPeriodMs = 3000;

    audio_stream_rtp(const stream_param& param, capture_factory factory = {}, int quality_period_ms = kQualityPeriodMs);
    ~audio_stream_rtp() override;

    int initVoiceEngine() override;
    void start_play_agentid(const std::string& file_name) override;
    void stop_play_agentid() override;
    int open_stream(int mode, uint32_t ip, uint16_t port) override;
    void modify_stream(int mode) override;
    void close_stream() override;
    void open_rec_stream(uint32_t ip, uint16_t port) override;
    void close_rec_stream(uint32_t ip, uint16_t port) override;
    void open_monit_stream(uint32_t ip, uint16_t port) override;
    void close_monit_stream(uint32_t ip, uint16_t port) override;
    void start_quality_monitor(std::function<void(float)> callback) override;
    void stop_quality_monitor() override;
    void send_data(const char* data, int length) override;
    void send_dtmf(int16_t character) override;
    void set_mute(bool mute) override;
    uint16_t get_local_port() override;
    uint16_t get_rec_local_port() override;
    bool is_media_flowing() override;
    int start_local_record() override;
    int stop_local_record();

    // What the two transports are sending to, for the monitoring and recording callers.
    std::vector<send_destination> call_destinations() const;
    std::vector<send_destination> rec_destinations() const;
    const std::vector<char>& heart_beat_packet() const { return heart_beat_; }

protected:
    void remote_address_changed() override;

private:
    // Logs why a local recording cannot be made and tells the stream's owner; 0.
    int record_failed(const std::string& why);
    int releaseVoiceEngine();
    void obtain_interfaces();
    bool set_device();
    bool set_record_device();
    bool set_playout_device();
    void set_codecs();
    void apply_audio_processing();
    void start_capture();
    void stop_capture();
    void hold_capture();
    void send_heart_beats();
    void open_rec_transport();
    void close_rec_transport();
    struct quality_check;
    void schedule_quality_check(const std::shared_ptr<quality_check>& check);
    void check_quality(const std::shared_ptr<quality_check>& check);
    // The engine's counts of what happened to the sound device, since the process started.
    struct sound_device_counts {
        int failures = 0, stops = 0, returns = 0, missing = 0;
    };
    sound_device_counts sound_device_counts_now() const;
    void tell_sound_device_news();

    bool initialised_ = false;
    bool rec_transport_open_ = false;

    webrtc::VoiceEngine* engine_ = nullptr;
    webrtc::VoEBase* base_ = nullptr;
    webrtc::VoECodec* codec_ = nullptr;
    webrtc::VoEAudioProcessing* processing_ = nullptr;
    webrtc::VoEVolumeControl* volume_ = nullptr;
    webrtc::VoEDtmf* dtmf_ = nullptr;
    webrtc::VoERTP_RTCP* rtp_rtcp_ = nullptr;
    webrtc::VoENetwork* network_ = nullptr;
    webrtc::VoEFile* file_ = nullptr;
    webrtc::VoEVideoSync* video_sync_ = nullptr;
    webrtc::VoEHardware* hardware_ = nullptr;
    webrtc::VoEExternalMedia* external_media_ = nullptr;
    webrtc::VoENetEqStats* neteq_stats_ = nullptr;

    int main_channel_ = -1;
    int rec_channel_ = -1;
    webrtc::CodecInst send_codec_{};

    std::unique_ptr<rtp_transport> main_transport_;
    std::unique_ptr<rtp_transport> rec_transport_;
    std::unique_ptr<webrtc::audio_process> mixer_;

    capture_factory capture_factory_;
    std::shared_ptr<capture_info_adapter> capture_;

    std::shared_ptr<quality_check> quality_;  // while the monitor runs
    std::mutex quality_mutex_;               // quality_ itself
    const int quality_period_ms_;

    std::string mp3_wav_path_;
    bool local_recording_ = false;
    std::vector<char> heart_beat_;
    int create_num_ = 0;
    sound_device_counts device_told_;  // what was told already (or came before this call)
};

}  // namespace quorvex
