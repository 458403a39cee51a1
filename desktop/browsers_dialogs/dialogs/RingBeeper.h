#pragma once
// The buzzer ring the agent listens to in the settings window: three groups of three beeps, 40 ms of
// silence after each beep and 200 ms after each group. The beeps follow one another on timers, so the
// window stays responsive; each beep is cut to kMaxBeepMs and its pitch kept within what a buzzer plays.
// A new sequence replaces one still playing.

#include <QObject>
#include <QTimer>

#include <functional>

class RingBeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kGroups = 3;
    static constexpr int kBeepsPerGroup = 3;
    static constexpr int kBeepPauseMs = 40;
    static constexpr int kGroupPauseMs = 200;
    static constexpr int kMaxBeepMs = 1000;
    static constexpr int kMinHz = 37, kMaxHz = 32767;

    // Plays one beep and returns at once (the tone runs for its duration on its own).
    using tone_sink = std::function<void(int hz, int ms)>;

    explicit RingBeeper(QObject* parent = nullptr);
    void SetToneSink(tone_sink sink) { sink_ = std::move(sink); }
    void Play(int hz, int ms);
    bool Playing() const { return next_ < kGroups * kBeepsPerGroup; }

private:
    void beep();

    tone_sink sink_;
    QTimer timer_;
    int hz_ = 0, ms_ = 0;
    int next_ = kGroups * kBeepsPerGroup;
};

// A sine tone through the default audio output.
void PlayTone(int hz, int ms);
