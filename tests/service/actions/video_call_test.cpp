#include "call_fixture.h"

#include "platform/test_support.h"
#include "service/media/video/video_stream_rtp.h"
#include "service/protocol/transmit_messages.h"
#include "standins/video_engine/rtp_h264.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace actions_test;
using kind = std::pair<int32_t, int32_t>;

namespace {

// A customer's video call (talk type 4) through the relay the call names.
SIPCCMsg_ACD_CallDelivered video_call(uint32_t relay_ip, uint16_t relay_port)
{
    SIPCCMsg_ACD_CallDelivered d = agent_call();
    d.callID = "call-7";
    d.callerType = CallParty_CClient;
    d.talkType = 4;
    d.callExt.videoIp = relay_ip;
    d.callExt.videoPort = relay_port;
    return d;
}

SIPCCMsg_Trans_TransmitRequestConf relay_answer(const std::string& call_id, uint16_t port)
{
    SIPCCMsg_Trans_TransmitRequestConf a;
    a.confData = call_id + '\0';
    a.audioPort = port;
    return a;
}

// Where the relay takes the call's video: a UDP port on loopback.
struct video_port {
    int handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;  // network order
    video_port()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(handle, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &n);
        port = a.sin_port;
    }
    ~video_port() { ::close(handle); }
    // The payload type of the first datagram within the time-out, -1 when none came.
    int first_payload_type(int timeout_ms)
    {
        pollfd ready{handle, POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) <= 0) return -1;
        unsigned char b[2000];
        const ssize_t got = ::recv(handle, b, sizeof b, 0);
        webrtc::rtp_header h;
        return got > 0 && webrtc::parse_rtp_header(b, static_cast<size_t>(got), h) ? h.payload_type : -1;
    }
};

}  // namespace

// The relay is asked for voice and for video; the video answer sets up the call's video, the voice
// answer its voice, and once talking the call holds a video stream sending H.264 to the relay.
TEST(VideoCall, AVideoCallIsAnsweredWithVideo)
{
    test_support::scoped_env device("ORVANTEL_VIDEO_TEST_DEVICE", "1");
    test_support::temp_dir runtime;
    test_support::scoped_env no_desktop("XDG_RUNTIME_DIR", runtime.path().c_str());
    call_fixture f;
    session_test::server_peer relay;
    video_port video;
    ASSERT_TRUE(f.from_acd(video_call(relay.ip(), relay.port())));
    f.ring();
    const auto asked = relay.inbox.wait(2);
    ASSERT_EQ(kinds(asked), (std::vector<kind>{{11, 57}, {11, 57}}));
    const auto voice = decode<SIPCCMsg_Trans_TransmitRequest>(asked[0]);
    const auto request = decode<SIPCCMsg_Trans_TransmitRequest>(asked[1]);
    EXPECT_EQ(voice.callID, "call-7");
    EXPECT_EQ(request.callID, "VIDEOcall-7");
    EXPECT_EQ(request.strCodec, "H264");
    EXPECT_EQ(request.bOldFormat, 1);
    EXPECT_EQ(request.PackedSize, 0);

    // A video answer from an address that was not asked changes nothing.
    ASSERT_TRUE(f.from(relay_answer("VIDEOcall-7", video.port), htonl(0x7F000909), relay.port()));
    ASSERT_TRUE(f.from(relay_answer("VIDEOcall-7", video.port), relay.ip(), relay.port()));
    // A repeated grant keeps the first: the video still goes to the first port, and its channel stays.
    video_port repeated;
    ASSERT_TRUE(f.from(relay_answer("VIDEOcall-7", repeated.port), relay.ip(), relay.port()));
    ASSERT_TRUE(f.from(relay_answer("call-7", htons(42000)), relay.ip(), relay.port()));
    f.control_call(dispidActionOffHook);
    f.from_acd(SIPCCMsg_ACD_CallEstablished());
    f.state_reply(5);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(42000));
    auto call = f.agent->get_active_call();
    ASSERT_TRUE(call);
    ASSERT_TRUE(call->get_video_stream());
    EXPECT_TRUE(call->attributes.count(call_key::kTransmitResVideo));
    EXPECT_EQ(video.first_payload_type(10000), 125);

    // The video relay channel ends with the call record.
    call.reset();
    f.agent->reset_call();
    const auto released = relay.inbox.wait(4);
    int stops = 0;
    for (const auto& r : released)
        if (r.msg_type == 59) ++stops;
    EXPECT_EQ(stops, 2);
}

// No answer to the video request: at its first expiry the call goes on with voice only.
TEST(VideoCall, AnUnansweredVideoRequestLeavesVoiceOnly)
{
    call_fixture f;
    session_test::server_peer relay;
    ASSERT_TRUE(f.from_acd(video_call(relay.ip(), relay.port())));
    f.ring();
    ASSERT_EQ(relay.inbox.wait(2).size(), 2u);
    ASSERT_TRUE(f.from(relay_answer("call-7", htons(42000)), relay.ip(), relay.port()));
    f.control_call(dispidActionOffHook);
    f.from_acd(SIPCCMsg_ACD_CallEstablished());
    f.state_reply(5);
    EXPECT_NE(f.agent->get_current_action(), nullptr);  // waiting for the video answer
    f.timers.advance(5000);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    const auto call = f.agent->get_active_call();
    ASSERT_TRUE(call);
    EXPECT_FALSE(call->get_video_stream());
    EXPECT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(kinds(relay.inbox.wait(2)), (std::vector<kind>{{11, 57}, {11, 57}}));  // never asked again
}
