// Any bytes as the JSON service lists of the fail-over and login replies. A list that reads must
// write and read back to the same services.

#include "fuzz/check.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/switchover_messages.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<quorvex::switch_service> services;
    if (quorvex::switch_services_from_json(text, services)) {
        const std::string written = quorvex::switch_services_to_json(services);
        std::vector<quorvex::switch_service> again;
        fuzz_check(quorvex::switch_services_from_json(written, again), "a written service list reads back");
        fuzz_check(quorvex::switch_services_to_json(again) == written, "a written service list reads back the same");
    }

    SIPCCMsg_Login_NotifyAgentLogin2Conf reply;
    reply.serviceList = text;
    Json::Value parsed;
    reply.parse_service_list(parsed);
    return 0;
}
