/*
 * Maps a (class, type) pair to a new message object and uses that to decode received bytes, and to
 * find how little of an encoding still decodes. The map of makers is built on first use and only
 * read afterwards; make_message() is the way into it for both decode_message() and
 * shortest_form(). The service list and the printed names are plain text building beside that
 * path.
 */
#include "tools/platform_sim/sim_messages.h"


#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/message_catalog.h"
#include "service/protocol/msg_names.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace platform_sim {

namespace {

using message_maker = std::unique_ptr<SIPCCMessage> (*)();

// Built once from the catalog; the first class listed for a pair carries it.
const std::map<std::pair<int32_t, int32_t>, message_maker>& makers()
{
    static const auto table = [] {
        std::map<std::pair<int32_t, int32_t>, message_maker> built;
        for (const quorvex::message_kind& kind : quorvex::message_catalog()) {
            const std::unique_ptr<SIPCCMessage> sample = kind.make();
            built.emplace(std::make_pair(sample->msgClass, sample->msgType), kind.make);
        }
        // emplace() keeps an existing entry, so this maker is used only if the catalog pass above
        // left the pair free.
        built.emplace(std::make_pair(int32_t{quorvex::Class_HeartBeat}, int32_t{quorvex::Type_HeartBeatResponse}),
                      []() -> std::unique_ptr<SIPCCMessage> { return std::make_unique<SIPCCMsg_HeartBeatResponse>(); });
        return built;
    }();
    return table;
}

// The class and the type, four bytes each, which must be present before either is read.
constexpr int32_t kHeadSize = 8;

}  // namespace

std::unique_ptr<SIPCCMessage> make_message(int32_t msg_class, int32_t msg_type)
{
    const auto found = makers().find({msg_class, msg_type});
    return found == makers().end() ? nullptr : found->second();
}

std::shared_ptr<SIPCCMessage> decode_message(const char* data, int32_t length)
{
    if (!data || length < kHeadSize) return nullptr;
    int32_t msg_class = 0;
    int32_t msg_type = 0;
    std::memcpy(&msg_class, data, sizeof msg_class);
    std::memcpy(&msg_type, data + sizeof msg_class, sizeof msg_type);
    std::shared_ptr<SIPCCMessage> message = make_message(msg_class, msg_type);
    if (!message || !CIPCCMsgExchanger().Deserialize(data, length, *message)) return nullptr;
    return message;
}

// A cut inside a field fails to decode and a cut at a tail's stop point decodes: the first length that
// decodes ends the required fields.
std::string shortest_form(const SIPCCMessage& message)
{
    std::unique_ptr<char[]> bytes;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(message, bytes, length);
    // With 12 required bytes and a 4-byte tail, cuts 8 to 11 fail and cut 12 is returned. Each
    // trial decodes into a fresh object, so fields set by a failed trial cannot reach the next
    // one.
    for (int32_t cut = kHeadSize; cut < length; ++cut) {
        const std::unique_ptr<SIPCCMessage> fresh = make_message(message.msgClass, message.msgType);
        if (!fresh) break;
        if (CIPCCMsgExchanger().Deserialize(bytes.get(), cut, *fresh)) return std::string(bytes.get(), cut);
    }
    // The clamp keeps a negative length from turning into a huge size_t.
    return std::string(bytes.get(), static_cast<size_t>(std::max(length, 0)));
}

std::string describe(int32_t msg_class, int32_t msg_type)
{
    return "(" + std::to_string(msg_class) + "," + std::to_string(msg_type) + ") " + quorvex::msg_type_name(msg_type);
}

std::string register_service_list(const std::vector<listed_service>& services)
{
    Json::Value list(Json::arrayValue);
    for (const listed_service& s : services) {
        Json::Value item(Json::objectValue);
        item["id"] = s.id;
        item["ip"] = std::to_string(s.ip);
        item["port"] = s.port;
        item["type"] = s.type;
        list.append(item);
    }
    Json::Value root(Json::objectValue);
    root["ServiceInfo"] = list;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, root) + "\n";
}

}  // namespace platform_sim
