// Any bytes as the datagrams a call's RTP transport receives, handed on as its receive thread hands
// them: the sender check, the framing detection, the counter-to-RTP conversion and the engine's
// receive path (RTP parsing, jitter buffer, decoding) behind it. The first byte sets the call: its
// codec, its framing and whether the framing is learnt; then each datagram is a length byte, a
// sender byte (even: the far end, odd: a stranger) and its bytes.

#include "fuzz/check.h"
#include "fuzz/quiet_log.h"
#include "service/foundation/ini_file.h"
#include "service/media/rtp_transport.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/receive_path.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const uint32_t kFarEnd = inet_addr("127.0.0.7");
const uint32_t kStranger = inet_addr("127.0.0.9");
const char* const kCodecs[] = {"G729", "G729/20", "G711", "G711/20", "ILBC"};

// The engine's network interface with its receive path behind it, as one channel of the engine.
class engine_channel : public webrtc::VoENetwork {
public:
    int Release() override { return 0; }
    int RegisterExternalTransport(int, webrtc::Transport&) override { return 0; }
    int DeRegisterExternalTransport(int) override { return 0; }
    int ReceivedRTPPacket(int, const void* data, size_t length) override
    {
        const int result = path.on_packet(static_cast<const uint8_t*>(data), length);
        int16_t frame[webrtc::voe::kFrameSamples];
        path.next_frame(frame);
        return result;
    }

    webrtc::voe::receive_path path;
};

quorvex::stream_param base_param()
{
    silence_log();
    quorvex::ini_file none("/nonexistent/Config.ini", "/nonexistent/Config.ini");
    return quorvex::stream_param(none);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const quorvex::stream_param base = base_param();
    if (size == 0) return 0;
    quorvex::stream_param param = base;
    param.cod = quorvex::find_codec(kCodecs[(data[0] & 7) % std::size(kCodecs)]);
    param.rtp = (data[0] & 8) != 0;
    param.detect_framing = (data[0] & 16) != 0;
    param.remote_ip = kFarEnd;

    engine_channel channel;
    quorvex::rtp_transport transport(&channel, 0, param, {});
    uint64_t strangers = 0;
    for (size_t at = 1; at + 2 <= size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        const bool stranger = (data[at + 1] & 1) != 0;
        const std::vector<uint8_t> datagram(data + at + 2, data + at + 2 + length);  // exactly its length
        at += 2 + length;
        transport.deliver(datagram.data(), static_cast<int>(datagram.size()), stranger ? kStranger : kFarEnd);
        if (stranger) ++strangers;
        fuzz_check(transport.refused_datagrams() == strangers, "only the far end's datagrams are taken");
    }
    return 0;
}
