/*
 * Answers the chat sign-in over HTTP and runs the IM relay behind it. A request reaches answer()
 * on the listener's thread, which either serves a picture held by the relay or records the target
 * and replies in JSON with a manager id or a signature the relay issues. The list of recorded
 * targets is shared with callers under the mutex.
 */
#include "tools/platform_sim/chat_services.h"

#include <json/writer.h>

namespace platform_sim {
namespace {

std::string query_value(const std::string& target, const std::string& name)
{
    const size_t start = target.find(name + "=");
    if (start == std::string::npos)
        return {};
    // With no '&' after the value, npos minus from still exceeds what is left, so substr takes the
    // rest of the target.
    const size_t from = start + name.size() + 1;
    return percent_decoded(target.substr(from, target.find('&', from) - from));
}

http_answer json_answer(const char* member, const std::string& value)
{
    Json::Value document(Json::objectValue);
    document["data"][member] = value;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return http_answer{200, "application/json", Json::writeString(builder, document)};
}

}  // namespace

chat_services::chat_services(chat_settings settings) : settings_(std::move(settings))
{
    tim::relay_settings relay;
    relay.address = settings_.address;
    relay.port = settings_.relay_port;
    relay.app_id = settings_.app_id;
    relay.account_type = settings_.account_type;
    relay_ = std::make_unique<tim::im_relay>(relay);
    // The relay is made first because the listener's thread may call answer(), which uses it, as
    // soon as the listener exists.
    sign_in_ = std::make_unique<http_listener>("chat sign-in", settings_.address, settings_.sign_in_port,
                                               [this](const std::string& target) { return answer(target); });
    // The base URL needs the bound port, which is known only now when the settings ask for port 0.
    relay_->set_picture_base(sign_in_base());
}

std::string chat_services::sign_in_base() const
{
    return "http://" + settings_.address + ":" + std::to_string(sign_in_->port());
}

std::vector<std::string> chat_services::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

http_answer chat_services::answer(const std::string& target)
{
    // Picture fetches return before the recording below, so requests() holds none of them.
    if (target.rfind("/pic/", 0) == 0) {
        const std::optional<std::string> picture = relay_->picture(target);
        if (!picture)
            return http_answer{404, "text/plain", "no such picture"};
        return http_answer{200, "application/octet-stream", *picture};
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(target);
    }
    if (target.rfind("/login/info?", 0) == 0) {
        const std::string agent = query_value(target, "agentno");
        return json_answer("managerid", agent.empty() ? std::string() : settings_.manager_id);
    }
    if (target.rfind("/login/imsig?", 0) == 0) {
        const std::string identifier = query_value(target, "imcccountid");
        // With manager id "M", "M_7" gets a signature, while "M7" gets an empty one, still with
        // status 200.
        if (identifier.rfind(settings_.manager_id + "_", 0) != 0)
            return json_answer("sig", "");  // only the identities this server gave out
        return json_answer("sig", relay_->issue_signature(identifier));
    }
    return http_answer{404, "text/plain", "not found"};
}

}  // namespace platform_sim
