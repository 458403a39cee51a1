#include "service/protocol/login_messages.h"

#include <json/json.h>

#include <cstring>
#include <memory>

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
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value parsed;
    std::string errors;
    try {
        if (!reader->parse(serviceList.data(), serviceList.data() + serviceList.size(), &parsed, &errors))
            return false;
    } catch (const Json::Exception&) {  // nesting deeper than the reader allows
        return false;
    }
    out = std::move(parsed);
    return true;
}
