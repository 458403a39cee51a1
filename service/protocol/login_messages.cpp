#include "service/protocol/login_messages.h"

#include "service/foundation/json_text.h"

#include <json/json.h>

#include <cstring>

namespace {

// Zeroes every byte the text's buffer holds, beyond its size too, before it is emptied.
void wipe(std::string& secret)
{
    secret.resize(secret.capacity());
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

void SIPCCMsg_Client_UserLogin::wipe_secrets()
{
    wipe(password);
    wipe(token);
}

bool SIPCCMsg_Login_NotifyAgentLogin2Conf::parse_service_list(Json::Value& out) const
{
    return quorvex::parse_json(serviceList, out);
}
