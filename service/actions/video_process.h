#pragma once
// The video part of answering a call of talk type 4: a video channel asked of the call's relay, the
// relay's answer kept, and the video stream opened toward it once the voice is up. No answer in time
// leaves the call with voice only.

#include "service/foundation/messaging/transport_client.h"
#include "service/media/video/video_stream_rtp.h"
#include "service/session/local_call.h"
#include "service/session/requests.h"
#include "service/session/transaction.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class video_process {
public:
    static constexpr const char* kVideoPrefix = "VIDEO";

    // Step 0: asks the relay for a video channel; false and nothing sent unless the talk type is 4.
    bool request_transmit(int32_t media_mode, const transaction_ptr& transaction, uint32_t relay_ip,
                          uint16_t relay_port, const std::string& call_id);
    // Step 2: takes a relay answer whose call id names video, from the relay (address and port) that was asked; false for
    // any other answer, which the voice path then handles.
    bool on_transmit_conf(const std::shared_ptr<transport_client>& transport, const char* data, int32_t length,
                          uint32_t ip, uint16_t port, local_call& call);
    // True (and the set-up done, without video) when the timed-out request is the video request.
    bool on_request_timeout(const ext_ipcc_message& request);
    // Opens the stream toward the relay when start is asked and the relay answered; false when that failed.
    bool open(bool start);

    std::shared_ptr<video_stream_rtp> stream() const { return stream_; }
    bool asked() const { return asked_; }
    bool done = false;
    bool ready = false;

private:
    std::shared_ptr<video_stream_rtp> stream_;
    uint32_t relay_ip_ = 0;    // the relay asked, then the answer's sender; network order
    uint16_t relay_port_ = 0;  // the relay asked, then the answer's video port; network order
    uint16_t asked_port_ = 0;  // the relay's port that was asked; network order
    bool asked_ = false;
};

}  // namespace quorvex
