#pragma once
// The recording mixer inside one stream's audio path. It queues the far end's audio and mixes it
// into the recording/monitor channel's outgoing audio, so that channel carries both sides; applies
// the earphone and microphone gains; feeds both sides to speech-to-text; plays a speech script into
// the call and the earpiece; and counts loud far-end frames, which tells whether media flows.

#include "standins/voice_engine/voe_external_media.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace webrtc {

// One copied far-end frame.
struct SOUNDFRAME {
    std::vector<int16_t> data;
    int32_t dataSize = 0;  // bytes
    uint32_t tick = 0;     // ms
};

class audio_process : public VoEMediaProcess {
public:
    static constexpr int kMixingStartsAbove = 5;  // frames queued
    static constexpr size_t kQueueCap = 10;       // a frame arriving at a fuller queue is dropped
    static constexpr size_t kTrimTo = 5;
    static constexpr uint32_t kSilenceOffMs = 500;
    static constexpr int kLoudMean = 1000;

    using tick_source = std::function<uint32_t()>;

    // external_media may be null when nothing is registered (tests drive Process directly).
    audio_process(VoEExternalMedia* external_media, int main_channel, int rec_channel, tick_source ticks = {});
    ~audio_process() override = default;

    int start();  // -1 already registered, 1 a registration failed, else 0
    int stop();   // -1 not registered, 1 a deregistration failed, else 0

    void Process(int channel, ProcessingTypes type, int16_t audio10ms[], int length, int samplingFreq,
                 bool isStereo) override;

    // The channels' input mute, which silences a speech script as it does the microphone.
    void set_input_mute(bool mute) { input_muted_ = mute; }

    int loud_frames() const { return loud_frames_.load(); }
    size_t queued_frames() const;
    bool mixing() const;

private:
    void far_end(int16_t* samples, int count);
    void recording(int16_t* samples, int count);
    void microphone(int16_t* samples, int count);
    void call_audio(int16_t* samples, int count);
    void put_script(int16_t* samples, int count) const;

    VoEExternalMedia* external_media_;
    int rec_channel_;
    int main_channel_;
    tick_source ticks_;

    // Queue of far-end frames: a ring of frames whose buffers are made once, so that the audio
    // threads never allocate. It holds at most kQueueCap + 1 frames.
    static constexpr size_t kRingSize = kQueueCap + 1;
    void push_frame(const int16_t* samples, int count, uint32_t tick);  // under mutex_
    void drop_front(size_t n);                                          // under mutex_

    mutable std::mutex mutex_;  // the queue and mixing_
    std::array<SOUNDFRAME, kRingSize> ring_;
    size_t head_ = 0;
    size_t queued_ = 0;
    bool mixing_ = false;
    bool registered_ = false;

    // The script frame of the current capture, read with the microphone and put again into the
    // channels' outgoing frames after the engine's echo canceller and noise suppressor, which take
    // a script that the earpiece also plays for an echo. The capture thread's alone.
    static constexpr int kMaxFrameSamples = 960;  // 10 ms at 48 kHz stereo, more than the engine ever gives
    std::array<int16_t, kMaxFrameSamples> script_{};
    int script_samples_ = 0;
    std::atomic<bool> input_muted_{false};

    std::atomic<uint32_t> last_tick_{0};
    std::atomic<int> loud_frames_{0};
};

// Two samples mixed so that the sum stays within 16 bits.
int16_t mix_samples(int16_t a, int16_t b);

}  // namespace webrtc
