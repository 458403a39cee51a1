/*
 * Binds a call's identity and the collector's address into a function that makes a capture adapter
 * when given packet size and payload.
 */
#include "service/actions/capture_factory.h"

#include "service/media/capture/capture_engine_adapter.h"

namespace quorvex {

capture_factory make_capture_factory(const conf& c, const std::string& call_id)
{
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = c.notifyAgentLoginConf;
    if (notice.needCollectNetInfo == 0 || notice.CaptureNetInfoDataCollectIP == 0 ||
        notice.CaptureNetInfoDataCollectPort == 0)
        return {};
    capture_identity id;
    id.call_id = call_id;
    id.user = c.agentAccount;
    id.domain_name = c.corpName;
    id.manager_id = c.loginSucc.managerID;
    const uint32_t ip = notice.CaptureNetInfoDataCollectIP;
    const uint16_t port = notice.CaptureNetInfoDataCollectPort;
    // Identity and address are captured by value, so the factory does not depend on the
    // configuration staying alive. The captured identity is const here, hence the copy that takes
    // the packet values.
    return [id, ip, port](int packet_size, int payload) -> std::shared_ptr<capture_info_adapter> {
        capture_identity call = id;
        call.packet_size = packet_size;
        call.packet_duration = payload;  // bytes per packet, taken as ms (G.729: one byte a ms)
        return std::make_shared<capture_engine_adapter>(call, ip, port);
    };
}

}  // namespace quorvex
