/*
 * Answers a listen-in request in a single pass: start either refuses or accepts, and no further
 * reply is awaited. Accepting sends the stream's details back first, then records the supervisor
 * as a connection of the call and adds its destination to the stream. That connection is what a
 * repeated request, or monitor_on_stop, looks up by name to close the destination again.
 */
#include "service/actions/monitor_answer.h"

#include "service/actions/monitor_common.h"
#include "service/foundation/Logging.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/foundation/net_helpers.h"
#include "service/media/audio_stream.h"
#include "service/session/requests.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;

}  // namespace

monitor_answer::monitor_answer(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                               std::shared_ptr<SIPCCMsg_Client_MonitRequest> monitor_request, uint32_t ip,
                               uint16_t port)
    : action(user, owner, kName, std::move(transport)),
      call(owner->get_active_call()),
      request(std::move(monitor_request)),
      requester_ip(ip),
      requester_port(port),
      configuration(owner->configuration.get())
{
}

void monitor_answer::start()
{
    set_timeout(kTimeoutMs);
    // The call is tested before its stream is asked for, and a request naming another agent is
    // refused as well.
    if (!call || !call->get_audio_stream() || request->agentName_Dest != configuration->agentAccount) {
        refuse();
        return;
    }
    accept();
}

// Only the two names are filled in, so the requester can match the refusal; the other fields keep
// the message's defaults.
void monitor_answer::refuse()
{
    LOG_INFO << "监听流发送失败，没有正在执行的通话或参数错";
    SIPCCMsg_Client_MonitRequestConf refusal;
    refusal.agentName_Src = request->agentName_Src;
    refusal.agentName_Dest = request->agentName_Dest;
    send_monit_request_conf(requester_ip, requester_port, get_transaction()->get_transport(), refusal);
    failed();
}

void monitor_answer::accept()
{
    audio_stream& stream = *call->get_audio_stream();
    const uint32_t gateway = configuration->lastCallUserAudioIp;
    SIPCCMsg_Client_MonitRequestConf answer;
    answer.bAllow = 1;
    answer.bSucc = 1;
    answer.agentName_Src = request->agentName_Src;
    answer.agentName_Dest = request->agentName_Dest;
    answer.CallId = call->call_id;
    answer.firstLineNo = call->remote;
    answer.srcAsd.Add("p", stream.param.rtp ? "udp/rtp" : "udp");
    answer.srcAsd.Add("c", std::string(stream.param.cod.name));
    answer.gatewayWanI = gateway;
    answer.gatewayLanIp = gw_hb_checker::instance()->get_lan_ip(gateway);
    answer.earTalkIp = local_address_toward_acd(*configuration);
    // The supervisor's side sets this port as its stream's far end, so it must be the port the
    // recording channel sends from.
    answer.earTalkPort = stream.get_rec_local_port();
    send_monit_request_conf(requester_ip, requester_port, get_transaction()->get_transport(), answer);
    LOG_INFO << "接受坐席" << request->agentName_Src << "的监听请求";

    // The supervisor's host is the one its request came from.
    if (request->ip != requester_ip) {
        // A mismatch is logged and does not stop the listen-in; the sender's address is used in
        // place of the stated one.
        LOG_WARN << "listen-in address " << ip_to_string(request->ip) << " of " << request->agentName
                 << " not its service's host, audio goes to " << ip_to_string(requester_ip);
    }
    if (connection* earlier = call->find_connection(request->agentName)) {
        // The supervisor asked again (a re-sent request, or a new stream of its own): one destination each.
        stream.close_monit_stream(earlier->device.ip, earlier->device.port);
        // Removal comes after the close because earlier points into the connections being changed.
        call->remove_connection(request->agentName);
    }
    connection supervisor = make_connection("", request->agentName, CallParty_Agent, connection::kEstablished);
    supervisor.device.name = request->agentName;
    // This address and port are read back later to close the destination, so they must equal those
    // given to open_monit_stream below.
    supervisor.device.ip = requester_ip;
    supervisor.device.port = request->port;
    call->connections.push_back(std::move(supervisor));
    stream.open_monit_stream(requester_ip, request->port);
    finished();
}

}  // namespace quorvex
