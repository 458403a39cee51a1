#pragma once
// The login type and talk type values that the service acts on.

#include <cstdint>

namespace quorvex {

// The agent answers on a bound phone: the service carries no voice of its own.
constexpr int32_t kLoginTypeBoundPhone = 1;

// A call's talk type: voice, or voice with video.
constexpr int32_t kTalkVoice = 0;
constexpr int32_t kTalkVideo = 4;

}  // namespace quorvex
