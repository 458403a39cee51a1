#pragma once
// The call-quality capture a call's stream gets when the login asked for it.

#include "service/media/capture_info_adapter.h"
#include "service/protocol/conf.h"

#include <string>

namespace quorvex {

// Empty when the login reply did not ask for call-quality reports or named no collector.
capture_factory make_capture_factory(const conf& configuration, const std::string& call_id);

}  // namespace quorvex
