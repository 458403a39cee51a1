/*
 * Works on the 10 ms frames that the voice engine hands to Process, which picks a handler by
 * channel and type. The far end's frames go through a ring: far_end appends them and recording
 * takes one out for each of its own frames, both under mutex_. The microphone handler reads the
 * speech script into script_, and put_script later copies it over the outgoing frames of both
 * channels. start() registers the object with the engine, so stop() has to succeed before the
 * object is destroyed.
 */
#include "service/media/audio_process.h"

#include "platform/tick_count.h"
#include "service/media/speech_taps.h"
#include "service/media/stream_param.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace webrtc {
namespace {

constexpr double kFullScale = 32767.0;
constexpr float kScriptGain = 1.6f;

// Truncates toward zero and clamps: 3 at gain 1.6 gives 4, and 30000 gives 48000, held at 32767.
int16_t scaled(int16_t sample, float gain)
{
    const float v = std::trunc(static_cast<float>(sample) * gain);
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    return static_cast<int16_t>(v);
}

void mix_into(int16_t* samples, const int16_t* other, int count)
{
    for (int i = 0; i < count; ++i) samples[i] = mix_samples(samples[i], other[i]);
}

}  // namespace

// The product term shrinks the sum as both samples grow: 20000 and 20000 give 40000 - 12207.4, so
// 27792, and two times -20000 give -27792. A zero leaves the other sample unchanged.
int16_t mix_samples(int16_t a, int16_t b)
{
    const double x = a, y = b;
    const double mixed = (a < 0 && b < 0) ? x + y + x * y / kFullScale : x + y - x * y / kFullScale;
    return static_cast<int16_t>(std::trunc(mixed));
}

audio_process::audio_process(VoEExternalMedia* external_media, int main_channel, int rec_channel, tick_source ticks)
    : external_media_(external_media),
      rec_channel_(rec_channel),
      main_channel_(main_channel),
      ticks_(ticks ? std::move(ticks) : tick_source([] { return static_cast<uint32_t>(platform::tick_count()); }))
{
    for (SOUNDFRAME& frame : ring_) frame.data.reserve(kMaxFrameSamples);
}

// Writes behind the newest frame. The caller makes sure that a slot is free; with all 11 in use
// the index would wrap onto the front frame.
void audio_process::push_frame(const int16_t* samples, int count, uint32_t tick)
{
    SOUNDFRAME& frame = ring_[(head_ + queued_) % kRingSize];
    frame.data.assign(samples, samples + count);  // within the reserved size: no allocation
    frame.dataSize = count * 2;
    frame.tick = tick;
    ++queued_;
}

void audio_process::drop_front(size_t n)
{
    head_ = (head_ + n) % kRingSize;
    queued_ -= n;
}

// Success depends on the recording and playback registrations alone; the other two may fail
// without changing the result. Without an engine interface it returns 1 and registered_ stays
// false.
int audio_process::start()
{
    if (registered_) return -1;
    loud_frames_ = 0;
    if (!external_media_) return 1;
    const int microphone = external_media_->RegisterExternalMediaProcessing(rec_channel_, kRecordingPreprocessing, *this);
    const int recording = external_media_->RegisterExternalMediaProcessing(rec_channel_, kRecordingPerChannel, *this);
    const int playback = external_media_->RegisterExternalMediaProcessing(main_channel_, kPlaybackPerChannel, *this);
    const int call = external_media_->RegisterExternalMediaProcessing(main_channel_, kRecordingPerChannel, *this);
    if (recording == 0 && playback == 0) {
        registered_ = true;
        return 0;
    }
    // A partial registration is undone: stop() would not, and the engine would keep calling a
    // mixer that its stream is about to free.
    if (microphone == 0) external_media_->DeRegisterExternalMediaProcessing(rec_channel_, kRecordingPreprocessing);
    if (call == 0) external_media_->DeRegisterExternalMediaProcessing(main_channel_, kRecordingPerChannel);
    if (recording == 0) external_media_->DeRegisterExternalMediaProcessing(rec_channel_, kRecordingPerChannel);
    if (playback == 0) external_media_->DeRegisterExternalMediaProcessing(main_channel_, kPlaybackPerChannel);
    return 1;
}

int audio_process::stop()
{
    if (!registered_) return -1;
    if (const auto taps = quorvex::current_speech_taps()) taps->stop_voice();
    external_media_->DeRegisterExternalMediaProcessing(rec_channel_, kRecordingPreprocessing);
    external_media_->DeRegisterExternalMediaProcessing(main_channel_, kRecordingPerChannel);
    const int recording = external_media_->DeRegisterExternalMediaProcessing(rec_channel_, kRecordingPerChannel);
    const int playback = external_media_->DeRegisterExternalMediaProcessing(main_channel_, kPlaybackPerChannel);
    // registered_ stays true after a failure, so that stop() can be called again.
    if (recording != 0 || playback != 0) return 1;
    registered_ = false;
    return 0;
}

size_t audio_process::queued_frames() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
}

bool audio_process::mixing() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return mixing_;
}

void audio_process::Process(int channel, ProcessingTypes type, int16_t audio10ms[], int length, int, bool)
{
    // The handlers rely on this range: far_end divides by the count, and the script arrays and
    // ring buffers hold kMaxFrameSamples.
    if (length <= 0 || length > kMaxFrameSamples) return;
    // Told by its type alone, whatever channel number comes with it.
    if (type == kRecordingPreprocessing)
        microphone(audio10ms, length);
    else if (channel == main_channel_ && type == kPlaybackPerChannel)
        far_end(audio10ms, length);
    else if (channel == rec_channel_ && type == kRecordingPerChannel)
        recording(audio10ms, length);
    else if (channel == main_channel_ && type == kRecordingPerChannel)
        call_audio(audio10ms, length);
}

void audio_process::far_end(int16_t* samples, int count)
{
    long long total = 0;
    for (int i = 0; i < count; ++i) total += std::abs(static_cast<int>(samples[i]));
    if (total / count > kLoudMean) ++loud_frames_;

    // Taken before the earphone gain, so the level sent to speech-to-text does not follow the
    // agent's volume setting.
    const auto taps = quorvex::current_speech_taps();
    if (taps) taps->push_customer_audio(samples, count);

    const float gain = quorvex::earphone_gain();
    for (int i = 0; i < count; ++i) samples[i] = scaled(samples[i], gain);

    const uint32_t tick = ticks_();
    last_tick_ = tick;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Tested before the push, so from an empty queue mixing begins with the seventh frame,
        // when six (60 ms) are already waiting.
        if (!mixing_ && queued_ > static_cast<size_t>(kMixingStartsAbove)) mixing_ = true;
        if (queued_ <= kQueueCap) push_frame(samples, count, tick);
    }

    if (!taps) return;
    // The script joins the earpiece audio only after the frame was queued. The recording gets its
    // script from put_script, and a queued copy would add it a second time.
    int16_t script[kMaxFrameSamples] = {};
    const int filled = taps->read_local_audio(reinterpret_cast<char*>(script), count * 2);
    if (filled > 0) mix_into(samples, script, std::min(filled, count * 2) / 2);
}

void audio_process::recording(int16_t* samples, int count)
{
    put_script(samples, count);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!mixing_) {
        // Until mixing starts the channel sends silence, not one side of the call.
        std::fill(samples, samples + count, int16_t{0});
        return;
    }
    // A queue that ran ahead is cut to its newest five frames: with 11 queued, the six oldest go.
    // This bounds how far the mix lags behind the call.
    if (queued_ >= kQueueCap) drop_front(queued_ - kTrimTo);
    if (queued_ == 0) {
        static const int16_t silence[kMaxFrameSamples] = {};
        // An empty queue is refilled with five silent frames of this frame's length, which
        // rebuilds 50 ms of reserve against late arrivals.
        for (size_t i = 0; i < kTrimTo; ++i) push_frame(silence, count, 0);
    }
    const SOUNDFRAME& front = ring_[head_];
    if (front.dataSize == count * 2)
        mix_into(samples, front.data.data(), count);
    else
        std::printf("kRecordingPerChannel frame 包长不匹配，不做混音。frame->dataSize=%d, datalen=%d\n", front.dataSize,
                    count * 2);
    // The front frame goes even when its length did not match; kept, it would block the queue.
    drop_front(1);

    // Unsigned subtraction survives the wrap of the tick counter: a last tick of 4294967290 and a
    // current one of 294 differ by 300.
    if (ticks_() - last_tick_.load() > kSilenceOffMs) {
        mixing_ = false;
        std::printf("kRecordingPerChannel 超过500毫秒没有发现新包，则关闭混音\n");
    }
}

void audio_process::call_audio(int16_t* samples, int count) { put_script(samples, count); }

// When muted or without a script, the frame stays as the engine made it. A script shorter than the
// frame replaces just its beginning.
void audio_process::put_script(int16_t* samples, int count) const
{
    if (script_samples_ > 0 && !input_muted_) std::copy_n(script_.data(), std::min(script_samples_, count), samples);
}

// While a script plays it takes the place of the microphone, and the agent's audio does not go to
// speech-to-text. Otherwise the microphone gain is applied first and the tap gets the louder or
// softer result.
void audio_process::microphone(int16_t* samples, int count)
{
    const auto taps = quorvex::current_speech_taps();
    int filled = 0;
    script_.fill(0);
    if (taps) filled = std::min(taps->read_call_audio(reinterpret_cast<char*>(script_.data()), count * 2), count * 2);
    script_samples_ = std::max(filled / 2, 0);
    if (filled > 0) {
        for (int i = 0; i < script_samples_; ++i) script_[static_cast<size_t>(i)] = scaled(script_[static_cast<size_t>(i)], kScriptGain);
        std::copy_n(script_.data(), script_samples_, samples);
        return;
    }
    const float gain = quorvex::microphone_gain();
    for (int i = 0; i < count; ++i) samples[i] = scaled(samples[i], gain);
    if (taps) taps->push_agent_audio(samples, count);
}

}  // namespace webrtc
