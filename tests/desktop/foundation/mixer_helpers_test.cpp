#include "desktop/foundation/mixer_helpers.h"

#include "service/foundation/mixer_volume.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

// Without a sound card (CI) the microphones answer true and the speakers false; with one, a value set
// through the desktop's helper reads back from the card within its rounding, clamped to 0..65535.
TEST(SetMixerVolume, WithOrWithoutACard)
{
    EXPECT_TRUE(tambra::SetMixerVolume(5, 30000));
    int card = -1;
    if (snd_card_next(&card) != 0 || card < 0) {
        EXPECT_FALSE(tambra::SetMixerVolume(0, 30000));
        EXPECT_FALSE(tambra::SetMixerVolume(1, 30000));
        return;
    }
    const int before = quorvex::get_mixer_volume(0);
    if (!tambra::SetMixerVolume(0, 70000)) GTEST_SKIP() << "no master line";
    EXPECT_NEAR(quorvex::get_mixer_volume(0), 65535, 65535 / 16);
    tambra::SetMixerVolume(0, before);
}
