/*
 * Defines the globals together because C++ builds those of one source file in the order they are
 * written.
 */
#include "service/foundation/startup_objects.h"

#include "service/foundation/folders.h"
#include "service/foundation/time_texts.h"

namespace quorvex {

CRtcpLogFile g_rtcp_log_file;
const std::string g_rtcp_log_dir = get_log_dir() + "/" + now_date_string();
CSpliter g_voice_patter_spliter("", "", "", "");

}  // namespace quorvex
