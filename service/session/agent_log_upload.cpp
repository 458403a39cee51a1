/*
 * Hands the service's logs to an uploader when a platform server asks for them. A request passes
 * three gates in order: its sender must be a configured server, it must decode, and its
 * destination must be on the site's list if there is one. Only then is the uploader created, if
 * need be, and given the job. A refused request is still reported as handled.
 */
#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/chat_messages.h"
#include "service/session/decode_message.h"
#include "service/session/log_upload_policy.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

// The platform's request for the service's logs. The logs are the agent's calls and numbers, so a
// request counts only when a server of this login sent it; a site may also restrict the destinations.

namespace quorvex {
namespace {

constexpr const char* kSection = "LogUpload";
constexpr const char* kAllowedKey = "AllowedDestinations";  // ";"-separated hosts; empty: any

std::string lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool log_upload_destination_allowed(const std::string& address, const std::string& allowed_list)
{
    // A list of nothing but semicolons and spaces counts as empty, and so allows any destination.
    if (allowed_list.find_first_not_of("; ") == std::string::npos) return true;
    // The host starts after the last at sign, so one inside the user part does no harm: a@b@Host
    // gives host. The rest is compared whole, so a port or path after the host would have to be in
    // the list too. An address without the sign is refused once a list is set.
    const size_t at = address.rfind('@');
    if (at == std::string::npos) return false;
    const std::string host = lower(address.substr(at + 1));
    if (host.empty()) return false;
    for (const std::string& allowed : split_string(allowed_list, ";")) {
        if (!allowed.empty() && lower(allowed) == host) return true;
    }
    return false;
}

QUORVEX_HANDLER(agent::on_FileTransfer_StartUpload)
{
    if (!is_from_configured_server(*configuration, ip, port)) {
        LOG_WARN << "log upload request not from a platform server dropped, ip: " << ip_to_string(ip)
                 << ", port: " << static_cast<unsigned int>(ntohs(port));
        return true;
    }
    SIPCCMsg_FileTransfer_UploadRequest request;
    if (!decode_or_drop(data, length, request)) return true;
    if (!log_upload_destination_allowed(request.address, ini_file().get_string(kSection, kAllowedKey))) {
        LOG_WARN << "log upload to " << request.address << " refused: not an allowed destination";
        return true;
    }
    // Created by the first accepted request and reused by later ones.
    if (!log_uploader) log_uploader = std::make_shared<CLogUploader>();
    log_uploader->AddLogTransFile(request.description, request.address, request.agentId);
    return true;
}

}  // namespace quorvex
