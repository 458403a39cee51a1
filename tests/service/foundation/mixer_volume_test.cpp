#include "service/foundation/mixer_volume.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

using namespace quorvex;

// Machines without a sound card (CI): the microphone setting still succeeds, the others report the
// missing mixer. With a card, a value set on the speakers reads back within the card's rounding.
TEST(MixerVolume, WithOrWithoutACard)
{
    EXPECT_TRUE(set_mixer_volume(5, 30000));
    int card = -1;
    if (snd_card_next(&card) != 0 || card < 0) {
        EXPECT_FALSE(set_mixer_volume(0, 30000));
        EXPECT_EQ(get_mixer_volume(9), 0);
        EXPECT_EQ(get_mixer_volume(5), 0);
        return;
    }
    const int before = get_mixer_volume(9);
    if (!set_mixer_volume(9, 40000)) GTEST_SKIP() << "no master line";
    EXPECT_NEAR(get_mixer_volume(9), 40000, 65535 / 16);
    set_mixer_volume(9, static_cast<uint32_t>(before));
}
