// Any bytes as the register server's service-list answer, as the desktop's login call and as the
// ACD's talking-agent list. A server that the answer moves must land on one host's address with a
// port; a talking agent's entry has a name.

#include "fuzz/check.h"
#include "fuzz/quiet_log.h"
#include "service/protocol/conf.h"
#include "service/session/login_info.h"
#include "service/session/one_key_switch_request.h"
#include "service/session/server_ports.h"
#include "service/session/talking_agents.h"
#include "service/session/unicast_address.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = static_cast<int32_t>(size);

    quorvex::conf c;
    quorvex::parse_one_key_switch_service_list(bytes, length, c);
    for (const int32_t kind : {3, 4, 11, 15, 205}) {
        quorvex::conf fresh;
        quorvex::switchable_server now{}, before{};
        quorvex::find_switchable_server(c, kind, now);
        quorvex::find_switchable_server(fresh, kind, before);
        const bool moved = *now.ip != *before.ip || *now.port != *before.port || *now.id != *before.id;
        fuzz_check(!moved || (quorvex::is_unicast_address(*now.ip) && *now.port != 0),
                   "a moved server has one host's address and a port");
    }

    quorvex::login_info info;
    info.parse(bytes, length);

    const std::string list(bytes, size);
    std::vector<std::string> entries;
    quorvex::append_talking_agent_entries(list, entries);
    for (const std::string& entry : entries) {
        fuzz_check(!entry.empty(), "empty entries are skipped");
        quorvex::parse_talking_agent(entry, size % 2 == 0);
    }
    return 0;
}
