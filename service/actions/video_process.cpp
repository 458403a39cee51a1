/*
 * Runs the video side of a call in steps that share the relay's address and the done and ready
 * flags. request_transmit sends the request and remembers whom it asked, on_transmit_conf takes
 * the grant and stores the port it names, and open starts the stream toward that port. A timeout
 * sets done without ready, so open then has nothing to start. The prefix on the call id tells
 * video answers and timeouts from those of the voice.
 */
#include "service/actions/video_process.h"

#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"

namespace quorvex {

bool video_process::request_transmit(int32_t media_mode, const transaction_ptr& transaction, uint32_t relay_ip,
                                     uint16_t relay_port, const std::string& call_id)
{
    if (media_mode != kTalkVideo) return false;
    LOG_INFO << "video step 0 ,send video_request_transmit";
    SIPCCMsg_Trans_TransmitRequest request;
    // Call id "17" is asked for as "VIDEO17"; the answer and the timeout are recognised by this
    // prefix.
    request.callID = kVideoPrefix + call_id;
    request.nSeq = 1;
    request.cIsAgentRecord = 0;
    request.ulRecServerIP = 0;
    request.nRecServerPort = 0;
    request.strCodec = "H264";
    request.bOldFormat = 1;
    request.PackedSize = 0;
    send_transmit_request(relay_ip, relay_port, transaction, request);
    relay_ip_ = relay_ip;
    // The asked port is kept separately because the grant overwrites relay_port_, and later
    // answers must still be compared with the port that was asked.
    relay_port_ = asked_port_ = relay_port;
    asked_ = true;
    return true;
}

bool video_process::on_transmit_conf(const std::shared_ptr<transport_client>& transport, const char* data,
                                     int32_t length, uint32_t ip, uint16_t port, local_call& call)
{
    SIPCCMsg_Trans_TransmitRequestConf answer;
    if (!decode_into(data, length, answer)) return false;
    if (answer.get_call_id().find(kVideoPrefix) == std::string::npos) return false;
    // Only the relay that was asked sets up the call's video.
    if (!asked_ || ip != relay_ip_ || port != asked_port_) {
        LOG_WARN << "video answer from an address that was not asked, dropped";
        // Returning true keeps the dropped answer from being handled as a voice answer.
        return true;
    }
    // Taking a second grant would replace the guard and the port behind a stream that may already
    // be running. The test is on ready, not done, so a first grant that comes after the timeout is
    // still accepted.
    if (ready) {
        LOG_INFO << "video grant repeated, the first grant is kept";
        return true;
    }
    LOG_INFO << "video step 2 on_video_request_transmit_conf";
    LOG_TRACE << message_to_string(answer);
    call.attributes[call_key::kTransmitResVideo] =
        std::make_shared<transmit_guard>(transport, ip, port, kVideoPrefix + call.call_id);
    relay_ip_ = ip;
    relay_port_ = answer.audioPort;
    done = ready = true;
    return true;
}

bool video_process::on_request_timeout(const ext_ipcc_message& request)
{
    // The cast gives null for a request of another type, which is then left to the caller.
    const auto* m = dynamic_cast<const SIPCCMsg_Trans_TransmitRequest*>(request.message.get());
    if (!m || m->get_call_id().find(kVideoPrefix) == std::string::npos) return false;
    done = true;
    ready = false;
    return true;
}

// False means only that an attempt failed. True also covers a stream that is already open and the
// case where there is nothing to open.
bool video_process::open(bool start)
{
    if (stream_) {
        LOG_INFO << "video_stream_rtp streaming!";
        return true;
    }
    if (start && ready) {
        stream_ = std::make_shared<video_stream_rtp>();
        if (stream_->init_video_engine() != 0) {
            // Dropping the failed stream keeps stream() null and lets a later call try again.
            stream_.reset();
            LOG_INFO << "video_stream_rtp init fail!";
            return false;
        }
        if (stream_->open_stream(relay_ip_, relay_port_) != 0) {
            stream_.reset();
            LOG_INFO << "video_stream_rtp open fail!";
            return false;
        }
    }
    LOG_INFO << "video_stream_rtp streaming!";
    return true;
}

}  // namespace quorvex
