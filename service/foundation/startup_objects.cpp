#include "service/foundation/startup_objects.h"

#include "service/foundation/VoicePatter.h"
#include "service/foundation/folders.h"
#include "service/foundation/time_texts.h"

#include <mutex>

namespace quorvex {

CRtcpLogFile g_rtcp_log_file;
const std::string g_rtcp_log_dir = get_log_dir() + "/" + now_date_string();
CSpliter g_voice_patter_spliter("", "", "", "");

namespace {

std::mutex g_voice_patter_mutex;
std::shared_ptr<VoicePatter> g_voice_patter;  // empty until the player is first asked for

}  // namespace

std::shared_ptr<VoicePatter> VoicePatter::Instance()
{
    std::lock_guard<std::mutex> lock(g_voice_patter_mutex);
    if (!g_voice_patter) g_voice_patter = std::make_shared<VoicePatter>(get_log_dir() + "/VoicePatrer");
    return g_voice_patter;
}

}  // namespace quorvex
