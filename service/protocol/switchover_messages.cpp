/*
 * Converts server lists to and from JSON text; addresses and ports stay in network order in memory
 * and become dotted text and plain numbers in the JSON.
 */
#include "service/protocol/switchover_messages.h"

#include "service/foundation/net_helpers.h"
#include "service/foundation/json_text.h"

#include <json/json.h>

#include <arpa/inet.h>
#include <limits>

namespace quorvex {
namespace {

const char* const kServiceInfo = "ServiceInfo";

bool read_service(const Json::Value& item, switch_service& service)
{
    if (!item.isObject()) return false;
    const Json::Value& type = item["type"];
    const Json::Value& id = item["id"];
    const Json::Value& ip = item["ip"];
    const Json::Value& port = item["port"];
    // An absent member reads as null through the const operator[], so it fails these type tests
    // just as a wrong kind does.
    if (!type.isInt() || !id.isInt() || !ip.isString() || !port.isInt()) return false;
    const int port_number = port.asInt();
    // Checked before the narrowing cast: 65536 would otherwise become port 0.
    if (port_number < 0 || port_number > std::numeric_limits<uint16_t>::max()) return false;

    service.type = type.asInt();
    service.id = id.asInt();
    service.ip = ip_from_string(ip.asString());
    service.port = htons(static_cast<uint16_t>(port_number));
    return true;
}

}  // namespace

std::string switch_services_to_json(const std::vector<switch_service>& services)
{
    Json::Value list(Json::arrayValue);
    for (const switch_service& s : services) {
        Json::Value item(Json::objectValue);
        item["type"] = s.type;
        item["id"] = s.id;
        item["ip"] = ip_to_string(s.ip);
        item["port"] = ntohs(s.port);
        list.append(item);
    }
    Json::Value root(Json::objectValue);
    root[kServiceInfo] = list;

    Json::StreamWriterBuilder writer;
    // An empty indentation keeps the text on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

bool switch_services_from_json(const std::string& json, std::vector<switch_service>& services)
{
    Json::Value parsed;
    if (!parse_json(json, parsed)) return false;
    // Tested before the clear below, so a false return leaves the caller's list as it was; a list
    // whose entries are all dropped still gives true.
    if (!parsed.isObject() || !parsed[kServiceInfo].isArray()) return false;

    services.clear();
    for (const Json::Value& item : parsed[kServiceInfo]) {
        switch_service service;
        if (read_service(item, service)) services.push_back(service);
    }
    return true;
}

}  // namespace quorvex
