/*
 * Reads and sets sound card volumes through ALSA's simple mixer, converting between the 0..65535
 * scale of the callers and the range of the control. A call opens its own mixer, looks up the line
 * or microphones by element name, works on them and closes the mixer on return, so nothing is kept
 * between calls. Microphones are set on all cards that open, but read from the default one.
 */
#include "service/foundation/mixer_volume.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <string>

namespace quorvex {
namespace {

constexpr int kMicrophoneKind = 5;
constexpr uint32_t kFullScale = 65535;
constexpr const char* kFirstCard = "default";

const char* line_name(int kind)
{
    switch (kind) {
    case 1: return "PCM";
    case 2: return "Synth";
    case 3: return "CD";
    case 4: return "Line";
    default: return "Master";
    }
}

// A mixer of one card with its simple elements loaded; closed with the object.
class alsa_mixer {
public:
    explicit alsa_mixer(const char* card)
    {
        if (snd_mixer_open(&handle_, 0) != 0) {
            handle_ = nullptr;
            return;
        }
        // Attach, register and load must run in this order, since the elements exist only after
        // the load. A failure closes the handle here and nulls it, so the destructor does not
        // close it a second time.
        if (snd_mixer_attach(handle_, card) != 0 || snd_mixer_selem_register(handle_, nullptr, nullptr) != 0 ||
            snd_mixer_load(handle_) != 0) {
            snd_mixer_close(handle_);
            handle_ = nullptr;
        }
    }
    ~alsa_mixer()
    {
        if (handle_) snd_mixer_close(handle_);
    }
    // A copy would close the same handle twice.
    alsa_mixer(const alsa_mixer&) = delete;
    alsa_mixer& operator=(const alsa_mixer&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // The element belongs to the mixer, so the pointer must not be used after this object is gone.
    snd_mixer_elem_t* playback_line(const char* name) const
    {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
            if (std::strcmp(snd_mixer_selem_get_name(e), name) == 0 && snd_mixer_selem_has_playback_volume(e)) return e;
        }
        return nullptr;
    }

    // The visitor returns true to go on to the next microphone and false to stop.
    template <class F>
    void for_each_microphone(F visit) const
    {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
            if (std::strstr(snd_mixer_selem_get_name(e), "Mic") && snd_mixer_selem_has_capture_volume(e)) {
                if (!visit(e)) return;
            }
        }
    }

private:
    snd_mixer_t* handle_ = nullptr;
};

// Values above full scale are clamped and the result is rounded to the nearest step. With a range
// of 0..87, 32768 becomes 44, which from_card turns into 33144, so a value read back can differ
// from the one set.
long to_card(uint32_t value, long min, long max)
{
    const uint32_t v = value > kFullScale ? kFullScale : value;
    return min + static_cast<long>((static_cast<long long>(max - min) * v + kFullScale / 2) / kFullScale);
}

int from_card(long value, long min, long max)
{
    // A control with an empty range would otherwise cause a division by zero.
    if (max <= min) return 0;
    return static_cast<int>((static_cast<long long>(value - min) * kFullScale + (max - min) / 2) / (max - min));
}

void set_first_microphone_channel(snd_mixer_elem_t* mic, uint32_t value)
{
    long min = 0, max = 0;
    if (snd_mixer_selem_get_capture_volume_range(mic, &min, &max) != 0) return;
    snd_mixer_selem_set_capture_volume(mic, SND_MIXER_SCHN_FRONT_LEFT, to_card(value, min, max));
}

}  // namespace

bool set_mixer_volume(int kind, uint32_t value)
{
    if (kind == kMicrophoneKind) {
        // Starting from -1 asks ALSA for the first card; it sets card back to -1 after the last
        // one, which ends the loop.
        for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
            const alsa_mixer mixer(("hw:" + std::to_string(card)).c_str());
            if (!mixer) continue;
            mixer.for_each_microphone([value](snd_mixer_elem_t* mic) {
                set_first_microphone_channel(mic, value);
                return true;
            });
        }
        return true;
    }
    const alsa_mixer mixer(kFirstCard);
    if (!mixer) return false;
    snd_mixer_elem_t* line = mixer.playback_line(line_name(kind));
    long min = 0, max = 0;
    if (!line || snd_mixer_selem_get_playback_volume_range(line, &min, &max) != 0) return false;
    return snd_mixer_selem_set_playback_volume_all(line, to_card(value, min, max)) == 0;
}

int get_mixer_volume(int kind)
{
    const alsa_mixer mixer(kFirstCard);
    if (!mixer) return 0;
    long min = 0, max = 0, value = 0;
    if (kind == kMicrophoneKind) {
        snd_mixer_elem_t* first = nullptr;
        mixer.for_each_microphone([&first](snd_mixer_elem_t* mic) {
            first = mic;
            return false;
        });
        if (!first || snd_mixer_selem_get_capture_volume_range(first, &min, &max) != 0) return 0;
        if (snd_mixer_selem_get_capture_volume(first, SND_MIXER_SCHN_FRONT_LEFT, &value) != 0) return -1;
        return from_card(value, min, max);
    }
    snd_mixer_elem_t* line = mixer.playback_line(line_name(kind));
    if (!line || snd_mixer_selem_get_playback_volume_range(line, &min, &max) != 0) return 0;
    // The front left channel stands for the whole line, although setting writes all channels.
    if (snd_mixer_selem_get_playback_volume(line, SND_MIXER_SCHN_FRONT_LEFT, &value) != 0) return -1;
    return from_card(value, min, max);
}

}  // namespace quorvex
