/*
 * Sets up, clears and derives values in the login record. The constructor sets the ports, and
 * reset_login_fields leaves them as they are. The split and add methods read loginSucc and
 * parkReasonsConf, so those answers must be decoded first; the splits rebuild their results, while
 * register servers are appended.
 */
#include "service/protocol/conf.h"

#include "service/foundation/string_utils.h"

#include <arpa/inet.h>

#include <charconv>

namespace quorvex {

namespace {

// The platform's server ports, by slot, in host order.
constexpr std::array<uint16_t, conf::kPortSlots> kDefaultPorts = {
    11000, 12000, 12581, 13000, 14000, 15000, 16000, 36000, 19000,
    21000, 22000, 0,     25000, 27000, 28000, 33000, 40000,
};

const std::string kCompanyMark = "%^#";

// The whole text as a decimal int32, or false.
bool parse_id(const std::string& text, int32_t& id)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    // The second test rejects "12a", where parsing stops early; an empty or out-of-range number
    // sets error.
    return error == std::errc() && stop == end;
}

}  // namespace

conf::conf()
{
    for (size_t slot = 0; slot < kPortSlots; ++slot) serverPorts[slot] = htons(kDefaultPorts[slot]);
}

void conf::reset_login_fields()
{
    serverAddresses.fill(0);
    agentRecServerIP = 0;
    loginValue1 = 0;
    loginValue2 = 0;
    loginFlag = 0;
    gatewayTrunkMode = 0;
    // registerServers itself stays; only the position returns to its start.
    registerServerIndex = 0;
    loginType = 0;
    loginText1.clear();
    loginText2.clear();
    agentAccount.clear();
    loginText3.clear();
    dialSetting.reset();
}

void conf::split_department_info()
{
    departmentItems = split_string(loginSucc.get_optional_text(), "|");
    if (departmentItems.back().empty()) departmentItems.pop_back();

    corpName.clear();
    departments.clear();
    if (departmentItems.empty()) return;
    std::string company;  // the company and its mark, with which every item begins
    const size_t mark = departmentItems.front().find(kCompanyMark);
    if (mark != std::string::npos) {
        corpName = departmentItems.front().substr(0, mark);
        company = corpName + kCompanyMark;
    }
    // "X%^#A|X%^#B|Y%^#C" gives corpName "X" and departments "A" and "B". Without a mark company
    // is empty, every item matches, and each is kept whole.
    for (const std::string& item : departmentItems)
        if (item.compare(0, company.size(), company) == 0) departments.push_back(item.substr(company.size()));
}

void conf::split_park_reasons()
{
    parkReasonMap.clear();
    for (const std::string& item : split_string(parkReasonsConf.parkReasons, "|")) {
        const size_t comma = item.find(',');
        int32_t id = 0;
        if (comma == std::string::npos || !parse_id(item.substr(0, comma), id)) continue;
        // Only the first comma separates, so the text may hold more; a repeated id keeps the last
        // text.
        parkReasonMap[id] = item.substr(comma + 1);
    }
}

void conf::add_login_register_servers()
{
    // A server with a zero address or port is left out, so a list position does not tell B from A.
    add_register_server(loginSucc.RegisterServerB_Ip, loginSucc.RegisterServerB_Port);
    add_register_server(loginSucc.RegisterServerA_Ip, loginSucc.RegisterServerA_Port);
}

void conf::add_register_server(uint32_t ip, uint16_t port)
{
    if (ip != 0 && port != 0) registerServers.push_back({ip, port});
}

}  // namespace quorvex
