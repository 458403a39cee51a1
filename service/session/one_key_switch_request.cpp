/*
 * Asks a register server for servers of given kinds and applies its answer to the configuration.
 * The request lists what the configuration now holds for these kinds, as JSON text in one message
 * field; it goes out either through a transaction that keeps it pending or straight over a
 * transport. The parse takes the same JSON shape back and writes id, address and port through the
 * pointers find_switchable_server fills in. Addresses and ports stay in network order on both
 * paths.
 */
#include "service/session/one_key_switch_request.h"
#include "service/session/decode_message.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/foundation/json_text.h"
#include "service/protocol/state_names.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/server_ports.h"
#include "service/session/unicast_address.h"

#include <arpa/inet.h>
#include <json/json.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace quorvex {

namespace {

const char* const kServiceInfo = "ServiceInfo";
const char* const kId = "id";
const char* const kIp = "ip";
const char* const kPort = "port";
const char* const kType = "type";
// The text compact_json gives for a null value, so an answer without a list is recognised before
// it is parsed.
const char* const kNullList = "null\n";
const char* const kInvokeId = "1";
constexpr int32_t kClientServiceType = 200;

// writeString ends without a line feed, so it is added here; the empty indentation removes blanks
// and line breaks.
std::string compact_json(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

std::shared_ptr<SIPCCMsg_OneKeySwitch_GetService> make_get_service(const std::vector<int32_t>& kinds, conf& c)
{
    auto m = std::make_shared<SIPCCMsg_OneKeySwitch_GetService>();
    m->InvokeId = kInvokeId;
    m->ServiceType = kClientServiceType;
    m->serviceInfoList = one_key_switch_service_json(kinds, c);
    return m;
}

// strtoul's reading of a 32-bit address: a value beyond 32 bits saturates, as on the platform's hosts.
uint32_t address_from_decimal(const std::string& text)
{
    // strtoull sets errno only on failure, so an old ERANGE would otherwise turn a good address
    // into 0xFFFFFFFF.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == ERANGE || value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

struct service_entry {
    int32_t id = 0;
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
    int32_t kind = 0;
};

// A member of another JSON type than the one read makes the entry invalid; a missing one reads as 0.
bool read_entry(const Json::Value& item, service_entry& entry)
{
    if (!item.isObject()) return false;
    const Json::Value& id = item[kId];
    const Json::Value& ip = item[kIp];
    const Json::Value& port = item[kPort];
    const Json::Value& kind = item[kType];
    // The types are checked first because asInt, asUInt and asString throw on a value they cannot
    // convert.
    if ((!id.isNull() && !id.isInt()) || (!ip.isNull() && !ip.isString()) ||
        (!port.isNull() && !port.isUInt()) || (!kind.isNull() && !kind.isInt()))
        return false;
    entry.id = id.isNull() ? 0 : id.asInt();
    entry.ip = address_from_decimal(ip.isNull() ? std::string() : ip.asString());
    // Only the low 16 bits count: 65616 becomes 80, and 65536 becomes 0, which the last check
    // rejects.
    entry.port = static_cast<uint16_t>((port.isNull() ? 0u : port.asUInt()) & 0xFFFF);
    entry.kind = kind.isNull() ? 0 : kind.asInt();
    return entry.id != -1 && is_unicast_address(entry.ip) && entry.port != 0;
}

}  // namespace

std::string one_key_switch_service_json(const std::vector<int32_t>& kinds, conf& c)
{
    // Stays null until the first append, which is why an empty list of kinds comes out as
    // "null\n".
    Json::Value root;
    for (const int32_t kind : kinds) {
        Json::Value item(Json::objectValue);
        switchable_server server{};
        if (!find_switchable_server(c, kind, server)) {
            LOG_INFO << "ONEKEYSWITCH 输入参数异常\n";
        } else if (*server.id != 0) {
            item[kId] = *server.id;
            item[kIp] = std::to_string(*server.ip);
            item[kPort] = *server.port;
        }
        // An unknown kind, or one whose id is 0, still gets an item, with its type alone.
        item[kType] = kind;
        root[kServiceInfo].append(item);
    }
    return compact_json(root);
}

void send_one_key_switch_get_service(uint32_t ip, uint16_t port, const transaction_ptr& t,
                                     const std::vector<int32_t>& kinds, conf& c)
{
    send_pending(t, make_get_service(kinds, c), ip, port);
}

void send_one_key_switch_get_service_nowait(uint32_t ip, uint16_t port, const transport_ptr& transport,
                                            const std::vector<int32_t>& kinds, conf& c)
{
    send_direct(transport, make_get_service(kinds, c), ip, port);
}

// True means the answer was a readable JSON object, even when it holds no list or no valid item.
bool parse_one_key_switch_service_list(const char* data, int32_t length, conf& c)
{
    SIPCCMsg_OneKeySwitch_GetServiceConf answer;
    if (!decode_or_drop(data, length, answer)) return false;
    const std::string& text = answer.serviceInfoList;
    LOG_INFO << "收到json_file =" << text;
    if (text.empty() || text == kNullList) return false;

    Json::Value root;
    if (!parse_json(text, root) || !root.isObject()) {
        LOG_INFO << "接收json serviceInfoList参数异常";
        return false;
    }

    const Json::Value& list = root[kServiceInfo];
    if (!list.isArray()) return true;
    // Items take effect one by one: a bad one is skipped without undoing earlier ones, and a
    // repeated kind ends with its last values.
    for (const Json::Value& item : list) {
        service_entry entry;
        if (!read_entry(item, entry)) {
            LOG_INFO << "忽略返回结果中包含的无效记录";
            continue;
        }
        switchable_server server{};
        if (find_switchable_server(c, entry.kind, server)) {
            *server.id = entry.id;
            *server.ip = entry.ip;
            *server.port = entry.port;
        }
        LOG_INFO << "GetServerResult type: " << server_type_name(entry.kind) << ", id: " << entry.id
                 << ", ip: " << ip_to_string(entry.ip) << ", port: " << static_cast<unsigned>(ntohs(entry.port));
    }
    return true;
}

}  // namespace quorvex
