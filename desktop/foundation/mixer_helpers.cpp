#include "desktop/foundation/mixer_helpers.h"

#include "service/foundation/mixer_volume.h"

#include <algorithm>
#include <climits>

namespace tambra {

namespace {
constexpr int kFullScale = 65535;
}

bool SetMixerVolume(unsigned int kind, int value)
{
    // Kinds past int's range are the speakers, as every unnamed kind is.
    const int line = kind > static_cast<unsigned int>(INT_MAX) ? 0 : static_cast<int>(kind);
    return quorvex::set_mixer_volume(line, static_cast<uint32_t>(std::clamp(value, 0, kFullScale)));
}

}  // namespace tambra
