#include "standins/sonvera/audio_device_test.h"

#include "platform/jack_metadata.h"

#include <portaudio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace audioDeviceTest {
namespace {

constexpr double kSampleRate = 16000.0;
constexpr unsigned long kFramesPerBuffer = 320;  // 20 ms
constexpr double kToneHz = 440.0;
constexpr float kToneLevel = 0.2f;
constexpr double kTwoPi = 6.283185307179586;
// How long the caller (the settings dialog's UI thread) waits for PortAudio's start: longer than the
// JACK metadata lock's own wait.
constexpr std::chrono::seconds kLongestStart = 2 * platform::jack_metadata_lock::kLongestWait;

struct tester {
    std::mutex lock;
    bool ready = false;
    std::string default_device;
    std::string default_comm_device;
    PaStream* stream = nullptr;
    double phase = 0.0;  // the tone's, touched only by the running stream's callback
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

PaStreamParameters mono(PaDeviceIndex device, bool input)
{
    PaStreamParameters p{};
    p.device = device;
    p.channelCount = 1;
    p.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    p.suggestedLatency = info ? (input ? info->defaultLowInputLatency : info->defaultLowOutputLatency) : 0.05;
    return p;
}

int tone(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
         void* user)
{
    auto* phase = static_cast<double*>(user);
    auto* out = static_cast<float*>(output);
    for (unsigned long i = 0; i < frames; ++i) {
        out[i] = kToneLevel * static_cast<float>(std::sin(*phase));
        *phase = std::fmod(*phase + kTwoPi * kToneHz / kSampleRate, kTwoPi);
    }
    return paContinue;
}

int loop_back(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
              PaStreamCallbackFlags, void*)
{
    if (input)
        std::memcpy(output, input, frames * sizeof(float));
    else
        std::memset(output, 0, frames * sizeof(float));
    return paContinue;
}

void stop_locked(tester& t)
{
    if (!t.stream) return;
    Pa_StopStream(t.stream);
    Pa_CloseStream(t.stream);
    t.stream = nullptr;
}

int start_locked(tester& t, const PaStreamParameters* input, const PaStreamParameters& output, PaStreamCallback* callback)
{
    stop_locked(t);
    if (output.device == paNoDevice || (input && input->device == paNoDevice)) return -1;
    t.phase = 0.0;
    if (Pa_OpenStream(&t.stream, input, &output, kSampleRate, kFramesPerBuffer, paClipOff, callback, &t.phase) != paNoError) {
        t.stream = nullptr;
        return -1;
    }
    if (Pa_StartStream(t.stream) != paNoError) {
        Pa_CloseStream(t.stream);
        t.stream = nullptr;
        return -1;
    }
    return 0;
}

// PortAudio's start may wait in the JACK client library (a database that a killed program left locked),
// so it runs on a thread of its own that the caller waits for only a while.
std::shared_future<bool> start_portaudio()
{
    auto result = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> started = result->get_future().share();
    std::thread([result] {
        const platform::jack_metadata_lock one_start_at_a_time;
        if (!one_start_at_a_time.unguarded().empty())
            std::fprintf(stderr, "PortAudio starts without the JACK metadata lock: %s\n",
                         one_start_at_a_time.unguarded().c_str());
        result->set_value(Pa_Initialize() == paNoError);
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

int TestAudioRecordDevice(const std::string& speaker, const std::string& microphone)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.ready) return -1;
    const PaStreamParameters input = mono(find_device(microphone, true), true);
    return start_locked(t, &input, mono(find_device(speaker, false), false), loop_back);
}

int TestAudioPlayOutDevice(const std::string& speaker)
{
    tester& t = self();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.ready) return -1;
    return start_locked(t, nullptr, mono(find_device(speaker, false), false), tone);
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
    Pa_Terminate();
    t.ready = false;
    return 0;
}

}  // namespace audioDeviceTest
