#include "standins/sonvera/audio_device_test.h"

#include "platform/jack_metadata.h"
#include "standins/voice_engine/resampler.h"
#include "standins/voice_engine/sample_ring.h"
#include "standins/voice_engine/sound_card/sound_library_notes.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace audioDeviceTest {
namespace {

using webrtc::voe::resampler;
using webrtc::voe::sample_ring;

constexpr int kFullScale = 32767;
constexpr double kToneHz = 440.0;
constexpr double kToneLevel = 0.2 * kFullScale;
constexpr double kTwoPi = 6.283185307179586;
// What the speaker has not yet played of the microphone: at most this much, the rest is dropped.
constexpr int kHeardMilliseconds = 300;
// The microphone's callback converts this many samples at a time, into room for eight times as many
// (a larger step up takes fewer at a time).
constexpr size_t kChunkIn = 128;
constexpr size_t kChunkOut = 8 * kChunkIn;
// How long the caller (the settings dialog's UI thread) waits for PortAudio's start: longer than the
// JACK metadata lock's own wait.
constexpr std::chrono::seconds kLongestStart = 2 * platform::jack_metadata_lock::kLongestWait;

// What the running streams' callbacks share; set up before they start.
struct sound {
    double phase = 0.0;
    double step = 0.0;  // the tone's phase per sample at the speaker's rate
    std::unique_ptr<resampler> convert;  // the microphone's rate to the speaker's
    std::unique_ptr<sample_ring> heard;  // at the speaker's rate
    std::atomic<int> peak{0};
};

struct tester {
    std::mutex lock;
    bool ready = false;
    std::string default_device;
    std::string default_comm_device;
    PaStream* capture = nullptr;
    PaStream* playout = nullptr;
    std::unique_ptr<sound> running;
    std::shared_future<bool> starting;  // PortAudio's start while the caller no longer waits for it
};

tester& self()
{
    static tester t;
    return t;
}

bool has_channels(const PaDeviceInfo* info, bool input)
{
    return info && (input ? info->maxInputChannels : info->maxOutputChannels) > 0;
}

void list_devices(const tester& t, bool input, std::vector<std::string>& names)
{
    names.assign({t.default_device, t.default_comm_device});
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (has_channels(info, input)) names.emplace_back(info->name);
    }
}

PaDeviceIndex find_device(const std::string& name, bool input)
{
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (has_channels(info, input) && name == info->name) return i;
    }
    return input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
}

int tone(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
         void* user)
{
    auto& s = *static_cast<sound*>(user);
    auto* out = static_cast<int16_t*>(output);
    for (unsigned long i = 0; i < frames; ++i) {
        out[i] = static_cast<int16_t>(kToneLevel * std::sin(s.phase));
        s.phase = std::fmod(s.phase + s.step, kTwoPi);
    }
    return paContinue;
}

int hear(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
         void* user)
{
    auto& s = *static_cast<sound*>(user);
    const auto* in = static_cast<const int16_t*>(input);
    if (!in) return paContinue;
    int peak = 0;
    for (unsigned long i = 0; i < frames; ++i) peak = std::max(peak, std::abs(int{in[i]}));
    if (peak > s.peak.load(std::memory_order_relaxed)) s.peak.store(peak, std::memory_order_relaxed);
    int16_t converted[kChunkOut];
    for (size_t done = 0; done < frames;) {
        uint32_t used = static_cast<uint32_t>(std::min<size_t>(frames - done, kChunkIn));
        uint32_t made = kChunkOut;
        s.convert->process(in + done, used, converted, made);
        if (used == 0) break;
        s.heard->push(converted, made);  // what the speaker has no room for is lost
        done += used;
    }
    return paContinue;
}

int play_heard(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags, void* user)
{
    auto* out = static_cast<int16_t*>(output);
    const size_t given = static_cast<sound*>(user)->heard->pop(out, frames);
    std::fill(out + given, out + frames, int16_t{0});
    return paContinue;
}

void close(PaStream*& stream)
{
    if (!stream) return;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    stream = nullptr;
}

void stop_locked(tester& t)
{
    close(t.capture);
    close(t.playout);
    t.running.reset();
}

// The device at its own rate, mono 16-bit; false with the note filled in when it does not run.
bool open(PaStream*& stream, PaDeviceIndex device, bool input, PaStreamCallback* callback, sound& s, TestNote& note)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    note.device = info->name;
    PaStreamParameters p{};
    p.device = device;
    p.channelCount = 1;
    p.sampleFormat = paInt16;
    p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    PaError error = Pa_OpenStream(&stream, input ? &p : nullptr, input ? nullptr : &p, info->defaultSampleRate,
                                  paFramesPerBufferUnspecified, paClipOff, callback, &s);
    if (error == paNoError && (error = Pa_StartStream(stream)) != paNoError) close(stream);
    if (error == paNoError) return true;
    stream = nullptr;
    note.outcome = TestNote::kRefused;
    note.detail = Pa_GetErrorText(error);
    return false;
}

int rate_of(PaDeviceIndex device) { return static_cast<int>(Pa_GetDeviceInfo(device)->defaultSampleRate); }

// A microphone test (hearing) plays what the microphone hears, a speaker test a tone. The speaker opens
// first, so that a microphone test's note names the microphone once both run.
int start_locked(tester& t, bool hearing, PaDeviceIndex microphone, PaDeviceIndex speaker, TestNote& note)
{
    stop_locked(t);
    if (speaker == paNoDevice || (hearing && microphone == paNoDevice)) {
        note.outcome = TestNote::kNoDevice;
        return -1;
    }
    t.running = std::make_unique<sound>();
    sound& s = *t.running;
    s.step = kTwoPi * kToneHz / rate_of(speaker);
    if (hearing) {
        s.convert = std::make_unique<resampler>(rate_of(microphone), rate_of(speaker));
        s.heard = std::make_unique<sample_ring>(static_cast<size_t>(rate_of(speaker)) * kHeardMilliseconds / 1000);
    }
    bool opened = open(t.playout, speaker, false, hearing ? play_heard : tone, s, note);
    if (opened && hearing) {
        note.speaker = note.device;
        opened = open(t.capture, microphone, true, hear, s, note);
    }
    if (!opened) {
        stop_locked(t);
        return -1;
    }
    note.outcome = TestNote::kRunning;
    return 0;
}

// PortAudio's start may wait in the JACK client library (a database that a killed program left locked),
// so it runs on a thread of its own that the caller waits for only a while.
std::shared_future<bool> start_portaudio()
{
    auto result = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> started = result->get_future().share();
    std::thread([result] {
        std::string unguarded;
        const bool started = webrtc::voe::initialize_portaudio(unguarded) == paNoError;
        if (!unguarded.empty())
            std::fprintf(stderr, "PortAudio starts without the JACK metadata lock: %s\n", unguarded.c_str());
        result->set_value(started);
    }).detach();
    return started;
}

}  // namespace

int InitAudioDeviceTest(const std::string& default_device, const std::string& default_comm_device)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    t.default_device = default_device;
    t.default_comm_device = default_comm_device;
    if (t.ready) return 0;
    if (!t.starting.valid()) t.starting = start_portaudio();
    if (t.starting.wait_for(kLongestStart) != std::future_status::ready) return -1;  // a later call sees it end
    t.ready = t.starting.get();
    t.starting = {};
    return t.ready ? 0 : -1;
}

int GetAudioRecordDeviceList(std::vector<std::string>& names)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.ready) return -1;
    list_devices(t, true, names);
    return 0;
}

int GetAudioPlayOutDeviceList(std::vector<std::string>& names)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.ready) return -1;
    list_devices(t, false, names);
    return 0;
}

int TestAudioRecordDevice(const std::string& speaker, const std::string& microphone, TestNote* note)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    TestNote found;
    const int started = t.ready ? start_locked(t, true, find_device(microphone, true), find_device(speaker, false), found) : -1;
    if (note) *note = found;
    return started;
}

int TestAudioPlayOutDevice(const std::string& speaker, TestNote* note)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    TestNote found;
    const int started = t.ready ? start_locked(t, false, paNoDevice, find_device(speaker, false), found) : -1;
    if (note) *note = found;
    return started;
}

int GetTestAudioLevel()
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.running) return 0;
    return t.running->peak.exchange(0, std::memory_order_relaxed) * 100 / kFullScale;
}

int StopTestAudioDevice()
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    stop_locked(t);
    return 0;
}

int RelaseAudioDeviceTest()
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.ready) return -1;
    stop_locked(t);
    webrtc::voe::terminate_portaudio();
    t.ready = false;
    return 0;
}

}  // namespace audioDeviceTest
