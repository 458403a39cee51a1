/*
 * Runs a call's video on a video engine: camera capture, H.264 coding, two renderers and a UDP
 * transport. init_video_engine builds these in order and sets initialised_ last, which the open,
 * close and release calls require. open_stream then names the far end and starts rendering,
 * receiving and sending. close_stream stops the traffic but keeps the parts; release_video_engine,
 * also run by the destructor, closes the stream and frees the parts through release_parts, which
 * fail_init shares.
 */
#include "service/media/video/video_stream_rtp.h"

#include "platform/window_channel.h"
#include "service/foundation/Logging.h"

#include <new>

namespace quorvex {
namespace {

constexpr unsigned kWidth = 300;
constexpr unsigned kHeight = 400;
constexpr unsigned kMaxFps = 20;
constexpr unsigned kStartKbps = 400;
constexpr unsigned kMaxKbps = 500;
constexpr unsigned kMinKbps = 200;
constexpr int kKeyFrameInterval = 20;
constexpr unsigned kDeviceTextLength = 256;
constexpr int kControlPostWaitMs = 200;  // a window busy with frames still gets the opening and closing

// Posts nothing when the desktop has no video window, so the call's video goes on without one.
void tell_window(uint32_t message)
{
    if (platform::window_channel::exists(platform::kVideoWindowName))
        platform::window_channel::post(platform::kVideoWindowName, {message, 0, 0, {}}, kControlPostWaitMs);
}

}  // namespace

video_stream_rtp::~video_stream_rtp() { release_video_engine(); }

// Returns -1 so that a failing step can hand it straight on. It can follow an early step as well
// as a late one, because release_parts tests the ids and flags that tell how far the set-up got.
int32_t video_stream_rtp::fail_init(const char* text)
{
    LOG_INFO << text;
    release_parts();
    return -1;
}

int32_t video_stream_rtp::init_video_engine()
{
    // A second set-up would overwrite the engine and parts still held, so it is refused.
    if (initialised_ || engine_) return -1;
    engine_ = webrtc::VideoEngine::Create();
    if (!engine_) return fail_init("webrtc::VideoEngine::Create Failure!");
    if (engine_->Init() == -1) return fail_init("m_ptrViEBase->Init Failure!");
    if (engine_->CreateChannel(channel_) != 0) return fail_init("m_ptrViEBase->CreateChannel Failure!");

    local_renderer_.reset(new (std::nothrow) RenderExternalRenderer(true));
    if (!local_renderer_) return fail_init("webrtc::ViE new RenderExternalRenderer local fail");
    // A renderer starts disabled and drops its frames until this call.
    local_renderer_->set_enabled(true);
    remote_renderer_.reset(new (std::nothrow) RenderExternalRenderer(false));
    if (!remote_renderer_) return fail_init("webrtc::ViE new RenderExternalRenderer remote fail");
    remote_renderer_->set_enabled(true);

    // Device 0 is the one used. With no camera the whole set-up fails, so the far end's picture is
    // not shown either.
    if (engine_->NumberOfCaptureDevices() < 1) return fail_init("vie no capture");
    char name[kDeviceTextLength] = {}, unique_id[kDeviceTextLength] = {};
    if (engine_->GetCaptureDevice(0, name, sizeof name, unique_id, sizeof unique_id) != 0)
        return fail_init(" m_ptrViECapture->GetCaptureDevice 2 Failure!");
    // The length given is that of the whole zero-filled buffer, 256, not of the text in it.
    if (engine_->AllocateCaptureDevice(unique_id, sizeof unique_id, capture_id_) != 0)
        return fail_init(" m_ptrViECapture->AllocateCaptureDevice Failure!");
    if (engine_->ConnectCaptureDevice(capture_id_, channel_) != 0)
        return fail_init("  m_ptrViECapture->ConnectCaptureDevice Failure!");
    // Set only once the connection is made, so that release_parts does not disconnect a device
    // that never was connected.
    connected_ = true;
    webrtc::CaptureCapability capability;
    capability.width = kWidth;
    capability.height = kHeight;
    capability.maxFPS = kMaxFps;
    capability.expectedCaptureDelay = 0;
    capability.rawType = webrtc::kVideoYUY2;
    capability.codecType = webrtc::kVideoCodecVP8;
    capability.interlaced = false;
    if (engine_->StartCapture(capture_id_, capability) != 0) return fail_init(" m_ptrViECapture->StartCapture Failure!");

    engine_->SetTransmissionSmoothingStatus(channel_, true);
    if (engine_->SetRTCPStatus(channel_, webrtc::kRtcpCompound_RFC4585) != 0)
        return fail_init("m_ptrViERtpRtcp->SetRTCPStatus Failure!");
    engine_->SetLocalSSRC(channel_, kLocalSsrc);
    if (engine_->SetKeyFrameRequestMethod(channel_, webrtc::kViEKeyFrameRequestPliRtcp) != 0)
        return fail_init("m_ptrViERtpRtcp->SetKeyFrameRequestMethod Failure!");
    if (engine_->SetRembStatus(channel_, true, true) != 0) return fail_init("m_ptrViERtpRtcp->SetRembStatus Failure!");

    encoder_ = webrtc::CreateH264VideoEncoder();
    if (!encoder_) return fail_init("vie CreateH264VideoEncoder fail");
    decoder_ = webrtc::CreateH264VideoDecoder();
    if (!decoder_) return fail_init("vie CreateH264VideoDecoder fail");
    // Encoder and decoder are registered under the same payload type that the codec gets below;
    // the number ties the codec settings to these two objects.
    engine_->RegisterExternalSendCodec(channel_, kPayloadType, encoder_);
    engine_->RegisterExternalReceiveCodec(channel_, kPayloadType, decoder_);

    webrtc::VideoCodec codec;
    bool found = false;
    // Stops at the first H.264 entry, which codec then holds. The fields not set below keep the
    // engine's values.
    for (int i = 0; i < engine_->NumberOfCodecs() && !found; ++i)
        found = engine_->GetCodec(static_cast<unsigned>(i), codec) == 0 && codec.codecType == webrtc::kVideoCodecH264;
    if (!found) {
        LOG_INFO << "没有找到kVideoCodecH264编解码器!";
        return -1;
    }
    codec.plType = kPayloadType;
    codec.width = kWidth;
    codec.height = kHeight;
    codec.startBitrate = kStartKbps;
    codec.maxBitrate = kMaxKbps;
    codec.minBitrate = kMinKbps;
    codec.maxFramerate = kMaxFps;
    codec.keyFrameInterval = kKeyFrameInterval;
    if (engine_->SetSendCodec(channel_, codec) != 0) return fail_init("vie SetSendCodec error");
    if (engine_->SetReceiveCodec(channel_, codec) != 0) return fail_init("vie SetSendCodec error2");

    // The socket is opened here, so local_port is known before open_stream. The far end is not,
    // and datagrams arriving in between are refused and counted.
    transport_ = std::make_unique<VideoTransport>(engine_, channel_);
    if (transport_->StartTrans() != 0) return fail_init("vie StartTrans erorr!");
    initialised_ = true;
    LOG_INFO << "vie init succ!";
    return 0;
}

int32_t video_stream_rtp::open_stream(uint32_t ip, uint16_t port)
{
    if (!initialised_) return -1;
    // Comes before StartReceive and StartSend, because the transport drops traffic both ways while
    // it has no remote address.
    transport_->set_remote(ip, port);
    // The camera's picture is tied to the capture id and the far end's to the channel id; the same
    // engine calls serve both.
    if (engine_->AddRenderer(capture_id_, webrtc::kVideoI420, local_renderer_.get()) != 0) {
        LOG_INFO << " m_ptrViERender->AddRenderer 1 failure!";
        return -1;
    }
    if (engine_->StartRender(capture_id_) != 0) {
        LOG_INFO << " m_ptrViERender->StartRender 1 failure!";
        return -1;
    }
    if (engine_->AddRenderer(channel_, webrtc::kVideoI420, remote_renderer_.get()) != 0) {
        LOG_INFO << " m_ptrViERender->AddRenderer 2 failure!";
        return -1;
    }
    if (engine_->StartRender(channel_) != 0) {
        LOG_INFO << " m_ptrViERender->StartRender 2 failure!";
        return -1;
    }
    if (engine_->StartReceive(channel_) != 0) {
        LOG_INFO << "m_ptrViEBase->StartReceive failure!";
        return -1;
    }
    if (engine_->StartSend(channel_) != 0) {
        LOG_INFO << "m_ptrViEBase->StartSend failure!";
        return -1;
    }
    tell_window(platform::kLocalVideoMessages.stop);
    tell_window(platform::kRemoteVideoMessages.stop);
    LOG_INFO << "vie open_stream suc";
    return 0;
}

// Goes through all the stops without looking at their results, so it also ends what an open_stream
// that failed half way had started. initialised_ stays set, since the parts are kept until the
// release.
int32_t video_stream_rtp::close_stream()
{
    if (!initialised_) return -1;
    // set_enabled takes the renderer's lock, so it waits for a frame in delivery; later frames
    // reach neither the ring nor the window.
    local_renderer_->set_enabled(false);
    remote_renderer_->set_enabled(false);
    engine_->StopReceive(channel_);
    engine_->StopSend(channel_);
    engine_->StopRender(capture_id_);
    engine_->RemoveRenderer(capture_id_);
    engine_->StopRender(channel_);
    engine_->RemoveRenderer(channel_);
    engine_->StopCapture(capture_id_);
    tell_window(platform::kRemoteVideoMessages.close);
    tell_window(platform::kLocalVideoMessages.close);
    LOG_INFO << "vie close_stream suc";
    return 0;
}

void video_stream_rtp::release_video_engine()
{
    if (!initialised_) return;
    // Ends the receive thread first, so no datagram is handed to an engine that is being stopped.
    // The repeated StopTrans in release_parts then just returns -1.
    transport_->StopTrans();
    // Has to run before release_parts, which clears initialised_ and the ids used here.
    close_stream();
    release_parts();
    LOG_INFO << "release_video_engine success!";
}

// What a set-up made, in the reverse order; the engine's threads are gone before what they call.
void video_stream_rtp::release_parts()
{
    if (transport_) transport_->StopTrans();
    if (engine_) {
        // An id is -1 until the engine has given one, so a set-up that failed early skips these
        // calls.
        if (capture_id_ >= 0) engine_->StopCapture(capture_id_);
        engine_->RemoveRenderer(capture_id_);
        engine_->RemoveRenderer(channel_);
        if (connected_) engine_->DisconnectCaptureDevice(channel_);
        if (capture_id_ >= 0) engine_->ReleaseCaptureDevice(capture_id_);
        engine_->DeRegisterExternalSendCodec(channel_, kPayloadType);
        engine_->DeRegisterExternalReceiveCodec(channel_, kPayloadType);
        if (channel_ >= 0) engine_->DeleteChannel(channel_);
    }
    webrtc::DestroyH264VideoEncoder(encoder_);
    webrtc::DestroyH264VideoDecoder(decoder_);
    encoder_ = nullptr;
    decoder_ = nullptr;
    // The engine was given plain pointers to the renderers, so they are freed only after
    // RemoveRenderer.
    local_renderer_.reset();
    remote_renderer_.reset();
    transport_.reset();
    webrtc::VideoEngine::Delete(engine_);
    capture_id_ = channel_ = -1;
    connected_ = false;
    initialised_ = false;
}

// Gives default-made statistics when there is no engine.
webrtc::channel_statistics video_stream_rtp::statistics() const
{
    return engine_ ? engine_->statistics(channel_) : webrtc::channel_statistics{};
}

}  // namespace quorvex
