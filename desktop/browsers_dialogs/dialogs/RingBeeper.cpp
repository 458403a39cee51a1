/*
 * Plays a sequence of beeps without blocking, by counting them in next_ and arming a one-shot
 * timer after each. Play resets the count and sounds the first beep at once; beep then drives
 * itself through the timer until the count reaches the total. The sound goes through a replaceable
 * sink, PlayTone by default.
 */
#include "desktop/browsers_dialogs/dialogs/RingBeeper.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSampleRate = 16000;
constexpr double kLevel = 0.3 * 32767;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

RingBeeper::RingBeeper(QObject* parent) : QObject(parent), sink_(PlayTone)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RingBeeper::beep);
}

void RingBeeper::Play(int hz, int ms)
{
    hz_ = std::clamp(hz, kMinHz, kMaxHz);
    ms_ = std::clamp(ms, 0, kMaxBeepMs);
    next_ = 0;
    // A pending beep of the former sequence would otherwise add itself to the new one.
    timer_.stop();
    beep();
}

void RingBeeper::beep()
{
    if (!Playing()) return;
    sink_(hz_, ms_);
    ++next_;
    if (!Playing()) return;
    // The wait includes the tone, as the sink returns before it ends. With 300 ms beeps the next
    // starts after 340 ms, or after 500 ms when next_ is 3 or 6.
    timer_.start(ms_ + (next_ % kBeepsPerGroup == 0 ? kGroupPauseMs : kBeepPauseMs));
}

void PlayTone(int hz, int ms)
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format)) return;
    const int samples = kSampleRate * ms / 1000;
    // Two bytes per 16-bit sample: 500 ms makes 8000 samples and 16000 bytes.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(kLevel * std::sin(kTwoPi * hz * i / kSampleRate));
    // The sink and its buffer go when the tone has played.
    auto* sink = new QAudioSink(device, format);
    // The buffer is the sink's child, so it lives as long as the playback reading from it.
    auto* buffer = new QBuffer(sink);
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) sink->deleteLater();
    });
    sink->start(buffer);
}
