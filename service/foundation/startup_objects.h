#pragma once
// The media code's process-wide objects, built before main in the order below and destroyed at normal
// exit in reverse order.

#include "service/foundation/CRtcpLogFile.h"
#include "service/foundation/Spliter.h"

#include <string>

namespace quorvex {

extern CRtcpLogFile g_rtcp_log_file;

// The call-quality capture's log folder: the log folder, "/" and the local date at start-up. A service
// that runs past midnight keeps writing into the folder of its start date.
extern const std::string g_rtcp_log_dir;

// The speech-script player's splitter: an empty text, no parts.
extern CSpliter g_voice_patter_spliter;

}  // namespace quorvex
