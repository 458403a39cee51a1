/*
 * Runs the voice of one call on an engine of its own with two channels: main_channel_ carries the
 * call, rec_channel_ the mix for recorders and supervisors. The constructor sets the engine up;
 * open_stream then chooses the far end, and modify_stream starts or stops sending, playout,
 * capture, heartbeats and local recording to suit the mode. The stream controls return early while
 * initialised_ is false, so a stream whose set-up failed can still be held and called. Release
 * goes the other way: streams, transports and mixer stop before the channels, interfaces and
 * engine go. The quality monitor runs beside this on a timer, under locks of its own.
 */
#include "service/media/audio_stream_rtp.h"
#include "platform/file_streams.h"
#include "platform/folders.h"

#include "service/foundation/Logging.h"
#include "service/foundation/Timer.h"
#include "service/foundation/folders.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/time_texts.h"
#include "service/media/record_files.h"
#include "service/media/record_cleanup.h"
#include "service/media/recording_converter.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/heartbeat_messages.h"
#include "standins/voice_engine/voe_audio_processing.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_dtmf.h"
#include "standins/voice_engine/voe_external_media.h"
#include "standins/voice_engine/voe_file.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_neteq_stats.h"
#include "standins/voice_engine/voe_network.h"
#include "standins/voice_engine/voe_rtp_rtcp.h"
#include "standins/voice_engine/voe_video_sync.h"
#include "standins/voice_engine/voe_volume_control.h"
#include "standins/voice_engine/voice_engine.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>

namespace quorvex {
namespace {

// Numbers the streams in the log, from 0; atomic, so streams made on different threads get
// different numbers.
std::atomic<int> g_create_count{0};

constexpr const char* kDefaultDevice = "SET_DEFAULT_DEVICE";
constexpr int kHeartBeatRepeats = 6;
// The eleventh loud frame is the first to count as flowing media, about 110 ms of sound.
constexpr int kMediaFlowingAbove = 10;  // loud far-end frames
constexpr unsigned char kTelephoneEventType = 18;
constexpr int kDtmfLengthMs = 240;
constexpr int kDtmfAttenuationDb = 5;
constexpr int kRecordingCodecEntry = 3;
constexpr int kDeviceNameSize = 128;

// The engine's codec entry, packet size and packet length of each call codec.
struct codec_choice {
    const char* name;
    int entry;
    int pacsize;  // 0: the entry's own
    // Copied into param.span at set-up, from which start_capture works out its packet size. The 0
    // of ISAC makes that payload 0.
    int span;
};

// The packet sizes are in samples at 8 kHz: 480 samples last 60 ms and 160 last 20 ms, in step
// with the span beside them.
constexpr codec_choice kCodecChoices[] = {
    {"G729", webrtc::kCodecEntryG729, 0, 60},      {"G729/20", webrtc::kCodecEntryG729, 160, 20},
    {"ILBC", webrtc::kCodecEntryIlbc, 0, 30},      {"ISAC", webrtc::kCodecEntryIsac, 0, 0},
    {"G711", webrtc::kCodecEntryPcma, 480, 60},    {"G711/20", webrtc::kCodecEntryPcma, 160, 20},
};
constexpr codec_choice kOtherCodec = {"", webrtc::kCodecEntryG729, 0, 60};

// The name must match exactly, including case. An unknown or empty name gets the 60 ms G729 entry,
// so there is no failure to handle, and the reference stays valid because both sources are
// constants.
const codec_choice& choice_of(std::string_view name)
{
    for (const codec_choice& c : kCodecChoices) {
        if (name == c.name) return c;
    }
    return kOtherCodec;
}

// Made once at set-up and reused for the whole stream, so a later change of param.agent_id or
// param.redundancy does not reach it. The result is empty when serialising yields nothing.
std::vector<char> make_heart_beat(const stream_param& param)
{
    SIPCCMsg_HeartBeat beat;
    beat.theSender = param.agent_id;
    beat.clientType = 1;
    beat.redundancyRate = param.redundancy ? 1 : 0;
    std::unique_ptr<char[]> bytes;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(beat, bytes, length);
    return bytes && length > 0 ? std::vector<char>(bytes.get(), bytes.get() + length) : std::vector<char>();
}

// The engine's trace goes to one file a day in the log folder (the engine caps its size); empty when
// the folder cannot be made, and the call goes on without a trace.
std::string trace_file_name()
{
    const std::string folder = get_log_dir() + "/webrtcLog";
    if (!platform::create_directories(folder, platform::kPrivateDirMode)) {
        LOG_WARN << "voice engine trace skipped: the folder " << folder << " cannot be made";
        return std::string();
    }
    // The date is that of the stream's set-up; a call that runs past midnight stays in the file it
    // began with.
    return folder + "/audio_" + now_date_string() + ".log";
}

// A value outside stream_modes is neither active nor quiet, so on a change to or from it
// modify_stream leaves the sending of rec_channel_ as it was.
bool is_active(int mode) { return mode == kModeTalking || mode == kModeListening || mode == kModeSending; }
bool is_quiet(int mode) { return mode == kModeEnded || mode == kModeHeld; }

template <class I>
void release(I*& interface)
{
    if (interface) interface->Release();
    // Cleared so that a second releaseVoiceEngine, as after a failed set-up followed by the
    // destructor, does not release the interface again.
    interface = nullptr;
}

using name_reader = int (webrtc::VoEHardware::*)(int, char*, char*);
using count_reader = int (webrtc::VoEHardware::*)(int&);

// The device names the engine lists, empty when it cannot list them.
std::vector<std::string> device_names(webrtc::VoEHardware* hardware, count_reader count, name_reader name)
{
    std::vector<std::string> names;
    int devices = 0;
    if (!hardware || (hardware->*count)(devices) != 0) return names;
    for (int i = 0; i < devices; ++i) {
        char text[kDeviceNameSize] = {};
        if ((hardware->*name)(i, text, nullptr) == 0) names.emplace_back(text);
    }
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The first listed name that begins with the wanted prefix (an empty prefix takes the first device).
std::string wanted_device(const std::vector<std::string>& names, const std::string& prefix)
{
    // With the prefix "USB" and the devices "HDMI", "USB Headset" and "USB Speaker", the headset
    // is taken. When no name fits, the default device is used instead of failing.
    for (const std::string& n : names) {
        if (n.compare(0, prefix.size(), prefix) == 0) return n;
    }
    return kDefaultDevice;
}

// The engine's number for a device wanted_device() chose.
int device_index(const std::vector<std::string>& names, const std::string& wanted)
{
    if (wanted == kDefaultDevice) return webrtc::kDefaultAudioDevice;
    // The name came out of this same list, so the search finds it; of two equal names the first
    // one's index is used.
    return static_cast<int>(std::find(names.begin(), names.end(), wanted) - names.begin());
}

}  // namespace

// The set-up runs inside the constructor, where the virtual call reaches this class's own
// initVoiceEngine. It does not throw on a refused engine or a missing device: callers have to look
// at init_result.
audio_stream_rtp::audio_stream_rtp(const stream_param& p, capture_factory factory, int quality_period_ms)
    : audio_stream(p), capture_factory_(std::move(factory)), quality_period_ms_(quality_period_ms)
{
    init_result = initVoiceEngine();
    if (init_result != 0) {
        LOG_INFO << "voe initVoiceEngine() fail.";
    } else {
        LOG_INFO << "voe initVoiceEngine() succ.";
    }
    create_num_ = g_create_count++;
    LOG_INFO << "audio_stream_rtp::audio_stream_rtp create_num=" << create_num_;
}

audio_stream_rtp::~audio_stream_rtp()
{
    LOG_INFO << "audio_stream_rtp::~audio_stream_rtp create_num=" << create_num_;
    // The sink calls back into this object, so it goes first; a packet captured during the
    // teardown then has nowhere to go.
    if (capture_) capture_->set_packet_sink(nullptr);
    // Has to run while the mixer and the transports still exist, since it stops them and the
    // engine may call into them until then. They are freed only afterwards.
    releaseVoiceEngine();
    capture_.reset();
    mixer_.reset();
    rec_transport_.reset();
    main_transport_.reset();
}

std::shared_ptr<audio_stream> make_audio_stream_rtp(const stream_param& param)
{
    return std::make_shared<audio_stream_rtp>(param);
}

std::shared_ptr<audio_stream> make_audio_stream_rtp_with_capture(const stream_param& param, capture_factory factory)
{
    return std::make_shared<audio_stream_rtp>(param, std::move(factory));
}

// The twelve pointers taken here are given back in releaseVoiceEngine before the engine is
// deleted. An interface added here needs its release there.
void audio_stream_rtp::obtain_interfaces()
{
    base_ = webrtc::VoEBase::GetInterface(engine_);
    codec_ = webrtc::VoECodec::GetInterface(engine_);
    processing_ = webrtc::VoEAudioProcessing::GetInterface(engine_);
    volume_ = webrtc::VoEVolumeControl::GetInterface(engine_);
    dtmf_ = webrtc::VoEDtmf::GetInterface(engine_);
    rtp_rtcp_ = webrtc::VoERTP_RTCP::GetInterface(engine_);
    network_ = webrtc::VoENetwork::GetInterface(engine_);
    file_ = webrtc::VoEFile::GetInterface(engine_);
    video_sync_ = webrtc::VoEVideoSync::GetInterface(engine_);
    hardware_ = webrtc::VoEHardware::GetInterface(engine_);
    external_media_ = webrtc::VoEExternalMedia::GetInterface(engine_);
    neteq_stats_ = webrtc::VoENetEqStats::GetInterface(engine_);
}

// A second call after a successful one changes nothing. On failure the engine is released before
// the return, and initialised_ is still false then, so the release skips the steps that need
// channels.
int audio_stream_rtp::initVoiceEngine()
{
    LOG_INFO << "audio_stream_rtp::initVoiceEngine";
    if (initialised_) return kInitOk;

    heart_beat_ = make_heart_beat(param);
    if (const std::string folder = local_record_folder(param.rec_path, param.agent_id, ""); !folder.empty())
        remove_timeout_record_file(folder);
    // Follows from the codec's name and replaces whatever span the caller passed in.
    param.span = choice_of(param.cod.name).span;

    engine_ = webrtc::VoiceEngine::Create();
    webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceAll);
    // A trace that cannot be opened costs a log line, not the call.
    if (const std::string trace = trace_file_name(); !trace.empty() && webrtc::VoiceEngine::SetTraceFile(trace.c_str(), false) != 0)
        LOG_WARN << "voice engine trace skipped: " << trace << " cannot be opened";
    webrtc::VoiceEngine::SetTraceCallback(nullptr);
    if (engine_) obtain_interfaces();
    device_told_ = sound_device_counts_now();  // those of earlier calls are not this one's

    // The devices are chosen before the engine starts its device, which then opens once.
    if (!set_device()) {
        releaseVoiceEngine();
        return kInitNoDevice;
    }
    if (!base_ || base_->Init(nullptr, nullptr) != 0) {
        releaseVoiceEngine();
        LOG_INFO << "voe init fail.";
        return kInitEngineRefused;
    }
    if (param.audio_cache_limit) LOG_INFO << "open audio cache limit mode";

    main_channel_ = base_->CreateChannel();
    main_transport_ = std::make_unique<rtp_transport>(network_, main_channel_, param, heart_beat_);
    main_transport_->start();
    // This channel exists from the start because the mixer registers on it. Its transport is made
    // later, by open_rec_transport, when a recorder, a supervisor or a port query first needs one.
    rec_channel_ = base_->CreateChannel();
    mixer_ = std::make_unique<webrtc::audio_process>(external_media_, main_channel_, rec_channel_);
    mixer_->start();
    if (rtp_rtcp_) rtp_rtcp_->SetRTCPStatus(main_channel_, true);
    set_codecs();
    apply_audio_processing();

    // Set only once both channels, the main transport and the mixer exist, because
    // releaseVoiceEngine and the stream controls take the flag as proof of that.
    initialised_ = true;
    LOG_INFO << "voe init succssed";
    return kInitOk;
}

// A non-zero pacsize replaces the entry's own: "G711/20" takes the PCMA entry and sends 160
// samples a packet, while "G729" keeps the entry's size. A codec that is refused is logged and the
// set-up goes on.
void audio_stream_rtp::set_codecs()
{
    LOG_INFO << "voe use codec = " << std::string(param.cod.name);
    if (!codec_) return;
    const codec_choice& choice = choice_of(param.cod.name);
    if (codec_->GetCodec(choice.entry, send_codec_) == 0) {
        if (choice.pacsize) send_codec_.pacsize = choice.pacsize;
        if (codec_->SetSendCodec(main_channel_, send_codec_) != 0)
            LOG_WARN << "voe SetSendCodec(main_channel) fail, codec " << std::string(param.cod.name);
    }
    // The recording channel uses iLBC whatever the call uses; open_rec_transport gives its
    // transport the same codec, and the two have to agree.
    webrtc::CodecInst ilbc{};
    if (codec_->GetCodec(webrtc::kCodecEntryIlbc, ilbc) == 0 && codec_->SetSendCodec(rec_channel_, ilbc) != 0)
        LOG_WARN << "voe SetSendCodec(rec_monit_channel) fail";
}

void audio_stream_rtp::apply_audio_processing()
{
    if (codec_) {
        codec_->SetVADStatus(main_channel_, false);
        codec_->SetVADStatus(rec_channel_, false);
    }
    if (!processing_) return;
    processing_->SetNsStatus(true, webrtc::kNsDefault);
    processing_->SetRxNsStatus(main_channel_, true, webrtc::kNsDefault);
    processing_->SetEcStatus(true, webrtc::kEcAec);
    // Automatic gain is off; the microphone level is set by the gain that the mixer applies.
    processing_->SetAgcStatus(false, webrtc::kAgcFixedDigital);
}

bool audio_stream_rtp::set_device()
{
    LOG_INFO << "audio_stream_rtp::set_device capture_dev_name =" << param.capture_dev_name
             << ", playback_dev_name=" << param.playback_dev_name;
    if (!hardware_) return false;
    // Both devices are tried before the results are joined, so the log shows the state of both
    // even when the first one fails.
    const bool capture = set_record_device();
    const bool playout = set_playout_device();
    return capture && playout;
}

bool audio_stream_rtp::set_record_device()
{
    const auto names =
        device_names(hardware_, &webrtc::VoEHardware::GetNumOfRecordingDevices, &webrtc::VoEHardware::GetRecordingDeviceName);
    if (names.empty()) {
        LOG_INFO << "voe GetRecordDeviceName() fail";
        LOG_INFO << "voe 没有发现录音设备";
        return false;
    }
    LOG_INFO << "audio_stream_rtp::GetRecordDeviceName: " << joined(names);
    // The configured name is a prefix: wanted_device turns it into a full name and device_index
    // turns that into a number. An unplugged device therefore falls back to the default one, and
    // the set-up fails only without any listed device or when the engine refuses the choice.
    const std::string wanted = wanted_device(names, param.capture_dev_name);
    const int index = device_index(names, wanted);
    const bool ok = hardware_->SetRecordingDevice(index, webrtc::kStereoBoth) == 0;
    LOG_INFO << "voe SetRecordDeviceName " << (ok ? "succ" : "fail") << ". device name " << wanted;
    return ok;
}

bool audio_stream_rtp::set_playout_device()
{
    const auto names =
        device_names(hardware_, &webrtc::VoEHardware::GetNumOfPlayoutDevices, &webrtc::VoEHardware::GetPlayoutDeviceName);
    // A machine without playback fails the whole set-up, just as one without a microphone does.
    if (names.empty()) {
        LOG_INFO << "voe GetPlayOutDeviceName fail";
        LOG_INFO << "voe 没有发现播放设备";
        return false;
    }
    LOG_INFO << "audio_stream_rtp::GetPlayOutDeviceName: " << joined(names);
    const std::string wanted = wanted_device(names, param.playback_dev_name);
    const int index = device_index(names, wanted);
    const bool ok = hardware_->SetPlayoutDevice(index) == 0;
    LOG_INFO << "voe SetPlayOutDeviceName " << (ok ? "succ" : "fail") << ". device name " << wanted;
    return ok;
}

// Called by the destructor and by a failed set-up. It leaves pointers and flag cleared, so running
// it again does nothing.
int audio_stream_rtp::releaseVoiceEngine()
{
    // The flag is lowered only at the end, because close_stream, stop_quality_monitor and
    // close_rec_stream return at once without it. The transports and the mixer stop before
    // DeleteChannel, since they work on those channels.
    if (initialised_) {
        LOG_INFO << "voe releaseVoiceEngine()";
        close_stream();
        stop_quality_monitor();
        if (main_transport_) main_transport_->stop();
        close_rec_transport();
        if (mixer_) mixer_->stop();
        base_->DeleteChannel(main_channel_);
        base_->DeleteChannel(rec_channel_);
        base_->Terminate();
    }
    release(base_);
    release(codec_);
    release(processing_);
    release(volume_);
    release(dtmf_);
    release(rtp_rtcp_);
    release(network_);
    release(file_);
    release(video_sync_);
    release(hardware_);
    release(external_media_);
    release(neteq_stats_);
    if (engine_) webrtc::VoiceEngine::Delete(engine_);
    engine_ = nullptr;
    initialised_ = false;
    return 0;
}

void audio_stream_rtp::remote_address_changed()
{
    // Without a transport the address just stays in param, from which a main transport made later
    // is built.
    if (main_transport_) main_transport_->set_remote_address(param.remote_ip, param.remote_port);
}

// Talking and sending need a destination, so those modes set it before modify_stream starts the
// channel; the others leave the destinations alone. If ip or port is 0, the address already in
// param is used.
int audio_stream_rtp::open_stream(int new_mode, uint32_t ip, uint16_t port)
{
    if (!initialised_) return 0;
    LOG_INFO << "voe open_stream() mode=" << new_mode;
    if (new_mode == kModeTalking || new_mode == kModeSending) {
        if (ip != 0 && port != 0) {
            param.remote_ip = ip;
            param.remote_port = port;
            remote_address_changed();
        }
        // Earlier call destinations go first, so that the voice is sent to the new address and not
        // to both.
        main_transport_->DelSendDestination(0, 0, kDestAllCall);
        main_transport_->AddSendDestination(param.remote_ip, param.remote_port, kDestCall);
        LOG_INFO << "voe update SendDestinationt ip: " << ip_to_string(param.remote_ip)
                 << ", port: " << ntohs(param.remote_port);
    }
    modify_stream(new_mode);
    return 0;
}

// Moves the stream from mode to new_mode. The old mode is read for the recording channel, so mode
// is not overwritten until the end.
void audio_stream_rtp::modify_stream(int new_mode)
{
    if (!initialised_) return;
    if (param.detect_framing) param.rtp = main_transport_->rtp();

    // The recording channel changes only on a step between quiet and active. Going from talking to
    // listening leaves it running, so recorders hear no gap.
    if (is_active(new_mode) && is_quiet(mode)) {
        if (base_->StartSend(rec_channel_) != 0) LOG_INFO << "voe StartSend(rec_monit_channel_) fail.";
    } else if (is_quiet(new_mode) && is_active(mode)) {
        if (base_->StopSend(rec_channel_) != 0) LOG_INFO << "voe StopSend(rec_monit_channel_) fail.";
    }

    // These two hold the receive and playout results, which alone decide the closing log line; a
    // failed StartSend does not show there.
    int r1 = 0, r2 = 0;
    switch (new_mode) {
    case kModeTalking: {
        start_capture();
        const int sent = base_->StartSend(main_channel_);
        LOG_INFO << "voe main_channel StartSend,ret= " << sent;
        r1 = base_->StartReceive(main_channel_);
        r2 = base_->StartPlayout(main_channel_);
        LOG_INFO << "voe main_channel Start Receive and Playout.";
        break;
    }
    case kModeListening: {
        hold_capture();
        const int stopped = base_->StopSend(main_channel_);
        LOG_INFO << "voe main_channel StopSend,ret = " << stopped;
        r1 = base_->StartReceive(main_channel_);
        r2 = base_->StartPlayout(main_channel_);
        break;
    }
    case kModeSending:
        hold_capture();
        base_->StartSend(main_channel_);
        r1 = base_->StopPlayout(main_channel_);
        r2 = base_->StopReceive(main_channel_);
        LOG_INFO << "voe main_channel Stop Receive and Playout.";
        // Reception ends here, and check_quality takes an unchanged byte count for full loss, so a
        // monitor left running would go on reporting a dead line.
        stop_quality_monitor();
        break;
    case kModeEnded:
        stop_capture();
        base_->StopSend(main_channel_);
        r1 = base_->StopPlayout(main_channel_);
        r2 = base_->StopReceive(main_channel_);
        stop_quality_monitor();
        break;
    default:  // held, and any value without a meaning of its own
        hold_capture();
        base_->StopSend(main_channel_);
        r1 = base_->StopPlayout(main_channel_);
        r2 = base_->StopReceive(main_channel_);
        stop_quality_monitor();
        break;
    }

    // A value outside the enum is handled like held in the switch, but it starts neither
    // heartbeats nor a recording.
    const bool known = new_mode >= kModeEnded && new_mode <= kModeHeld;
    if (known && (new_mode == kModeTalking || new_mode == kModeListening || new_mode == kModeHeld) && param.send_heart_beat)
        send_heart_beats();
    // Repeated for each active mode; start_local_record ignores the call while a recording runs.
    // Holding does not stop the recording, only ending the stream does.
    if (known && is_active(new_mode) && param.local_record) start_local_record();
    if (new_mode == kModeEnded) stop_local_record();

    mode = new_mode;
    if (r1 != 0 || r2 != 0) {
        LOG_INFO << " voe main_channel modify_stream() fail.mode=" << new_mode << ",res=" << r1 << ",res2=" << r2;
    } else {
        LOG_INFO << "voe main_channel modify_stream() succ.mode=" << new_mode;
    }
}

void audio_stream_rtp::close_stream()
{
    if (!initialised_) return;
    LOG_INFO << "voe close_stream(). 通话结束.";
    modify_stream(kModeEnded);
}

void audio_stream_rtp::send_heart_beats()
{
    // The copies go out back to back over UDP, where a single datagram may be lost without notice.
    for (int i = 0; i < kHeartBeatRepeats; ++i) {
        send_data(heart_beat_.data(), static_cast<int>(heart_beat_.size()));
        LOG_TRACE << "send_heart_beat len: " << static_cast<int>(heart_beat_.size()) << ", ip: "
                  << ip_to_string(param.remote_ip) << ", port: " << ntohs(param.remote_port);
    }
}

// The first call makes the capture and later ones just lift its hold. The factory is used once: if
// it returns nothing, the stream stays without capture.
void audio_stream_rtp::start_capture()
{
    if (!initialised_) return;
    if (capture_) {
        capture_->set_hold(0);
        return;
    }
    codec_descriptor& cod = param.cod;
    // A frame_ms of 0 would divide by zero in the next step, and a frame_bytes of 0 would give an
    // empty payload, so either one resets both to 10.
    if (cod.frame_ms == 0 || cod.frame_bytes == 0) cod.frame_ms = cod.frame_bytes = 10;
    // With a span of 60 and 10 bytes for 10 ms, payload is 60 and size 64; redundancy adds a
    // second payload, which makes 124.
    const int payload = param.span / cod.frame_ms * cod.frame_bytes;
    int size = payload + 4;
    size += size % 4;
    if (param.redundancy) {
        size += payload;
        size += size % 4;
    }
    if (capture_factory_) {
        capture_ = capture_factory_(size, payload);
        capture_factory_ = nullptr;
    }
    if (capture_) {
        // Packets go through send_data, so they follow param's remote address as it is at the time
        // of sending. The lambda keeps a bare this, which is why the destructor clears the sink.
        capture_->set_packet_sink([this](const char* data, int length) { send_data(data, length); });
        main_transport_->attach_capture(capture_);
    } else {
        LOG_INFO << "未启动客户端信息采集";
    }
}

void audio_stream_rtp::hold_capture()
{
    if (capture_) capture_->set_hold(1);
}

void audio_stream_rtp::stop_capture() { main_transport_->detach_capture(); }

void audio_stream_rtp::start_play_agentid(const std::string& file_name)
{
    if (!initialised_) return;
    const std::string path = agent_id_prompt_path(get_data_dir(), file_name);
    if (path.empty()) {
        LOG_WARN << "voe start_play_agentid() refused a prompt name that is not a plain file name";
        return;
    }
    // Checked here so that a missing prompt is one line, not an engine error for each way it plays.
    if (!platform::input_file(path).good()) {
        LOG_WARN << "voe start_play_agentid(): no agent-id prompt file " << path;
        return;
    }
    // Played twice at once: into the call, mixed with the microphone, and in the agent's own
    // earpiece. Neither loops.
    const int as_mic = file_->StartPlayingFileAsMicrophone(main_channel_, path.c_str(), false, true,
                                                           webrtc::kFileFormatWavFile, 1.0f);
    const int locally =
        file_->StartPlayingFileLocally(main_channel_, path.c_str(), false, webrtc::kFileFormatWavFile, 1.0f, 0, 0);
    if (as_mic == 0 && locally == 0) {
        LOG_INFO << "voe start_play_agentid() succ. FILE PATH =" << path;
    } else {
        LOG_INFO << "voe start_play_agentid() fail. FILE PATH =" << path;
    }
}

void audio_stream_rtp::stop_play_agentid()
{
    if (!initialised_) return;
    file_->StopPlayingFileAsMicrophone(main_channel_);
    file_->StopPlayingFileLocally(main_channel_);
    LOG_INFO << "voe stop_play_agentid() succ.";
}

void audio_stream_rtp::send_data(const char* data, int length)
{
    if (!initialised_) return;
    main_transport_->send_data(data, length, param.remote_ip, param.remote_port);
}

// Maps a key to its telephone-event number: '7' gives 7, '*' gives 10 and '#' gives 11. Anything
// else, the letters A to D included, is logged and not sent.
void audio_stream_rtp::send_dtmf(int16_t character)
{
    if (!initialised_) return;
    int event = -1;
    if (character >= '0' && character <= '9') event = character - '0';
    if (character == '*') event = 10;
    if (character == '#') event = 11;
    if (!dtmf_) {
        LOG_INFO << "NO DTMF instance";
        return;
    }
    if (event < 0) {
        LOG_INFO << "ftmf error";
        return;
    }
    dtmf_->SetSendTelephoneEventPayloadType(rtp_transport::kCallChannel, kTelephoneEventType);
    // The false asks for the tone within the audio and not as a separate event packet.
    dtmf_->SendTelephoneEvent(main_channel_, event, false, kDtmfLengthMs, kDtmfAttenuationDb);
}

void audio_stream_rtp::set_mute(bool mute)
{
    if (!initialised_ || !volume_) return;
    volume_->SetInputMute(main_channel_, mute);
    volume_->SetInputMute(rec_channel_, mute);
    // The mixer writes the script into frames after the engine's own processing, so the engine's
    // mute does not stop it and the mixer has to be told too.
    if (mixer_) mixer_->set_input_mute(mute);
}

uint16_t audio_stream_rtp::get_local_port()
{
    if (!initialised_) return 0;
    return main_transport_->local_port();
}

bool audio_stream_rtp::is_media_flowing()
{
    if (!initialised_) return false;
    // The count only grows once the mixer has started, so the answer stays true when the far end
    // falls silent later.
    return mixer_ && mixer_->loud_frames() > kMediaFlowingAbove;
}

std::vector<send_destination> audio_stream_rtp::call_destinations() const
{
    return main_transport_ ? main_transport_->destinations() : std::vector<send_destination>();
}

std::vector<send_destination> audio_stream_rtp::rec_destinations() const
{
    return rec_transport_ ? rec_transport_->destinations() : std::vector<send_destination>();
}

// One monitor run: the check holds it through a weak reference, and stopping marks it ended under its
// lock, which a running check holds while it reads the engine and reports, so that once stop returns
// nothing reads the engine or calls back (a report that stops the monitor itself takes the lock again).
struct audio_stream_rtp::quality_check {
    std::recursive_mutex lock;
    bool ended = false;
    // The pending timer, which stop_quality_monitor cancels; 0 until the first one is set.
    uint64_t timer = 0;
    // The total at the previous check. It starts at 0, so a first check before any packet came in
    // reports full loss.
    size_t last_bytes = 0;
    std::function<void(float)> callback;
};

// While one monitor runs, a second start is ignored and its callback dropped. quality_mutex_
// guards just the pointer and is let go before the check's lock is taken, here and in the stop, so
// the two are not held together.
void audio_stream_rtp::start_quality_monitor(std::function<void(float)> callback)
{
    if (!initialised_) return;
    auto check = std::make_shared<quality_check>();
    check->callback = std::move(callback);
    {
        const std::lock_guard<std::mutex> lock(quality_mutex_);
        if (quality_) return;
        quality_ = check;
    }
    const std::lock_guard<std::recursive_mutex> check_lock(check->lock);
    if (!check->ended) schedule_quality_check(check);  // a stop may have come in between
}

void audio_stream_rtp::stop_quality_monitor()
{
    if (!initialised_) return;
    std::shared_ptr<quality_check> check;
    {
        const std::lock_guard<std::mutex> lock(quality_mutex_);
        // Taking the pointer out lets one of several concurrent stops do the work, and leaves room
        // for a new start straight away.
        check.swap(quality_);
    }
    if (!check) return;
    const std::lock_guard<std::recursive_mutex> check_lock(check->lock);
    check->ended = true;
    Timer::cancel(check->timer);
}

// Under the check's lock.
void audio_stream_rtp::schedule_quality_check(const std::shared_ptr<quality_check>& check)
{
    // The timer does not keep the check alive: once a stop has dropped it, a late firing finds
    // nothing and ends there.
    std::weak_ptr<quality_check> weak = check;
    check->timer = Timer::add(static_cast<uint32_t>(quality_period_ms_), [this, weak] {
        if (const std::shared_ptr<quality_check> live = weak.lock()) check_quality(live);
    });
}

void audio_stream_rtp::check_quality(const std::shared_ptr<quality_check>& check)
{
    const std::lock_guard<std::recursive_mutex> check_lock(check->lock);
    if (check->ended) return;
    webrtc::CallStatistics stats{};
    if (rtp_rtcp_ && rtp_rtcp_->GetRTCPStatistics(main_channel_, stats) == 0) {
        // The lost fraction is in 255ths, so 51 becomes 0.2. No new bytes since the last check
        // means 1.0, whatever the statistics say.
        const float loss =
            stats.bytesReceived == check->last_bytes ? 1.0f : static_cast<float>(stats.fractionLost) / 255.0f;
        check->last_bytes = stats.bytesReceived;
        if (check->callback) check->callback(loss);
    }
    tell_sound_device_news();
    // Tested again because the callbacks above may have stopped the monitor. The next timer is set
    // only after this check's work, so checks do not overlap.
    if (!check->ended) schedule_quality_check(check);
}

// A failure that is not a stop is an open that failed; a return is told after the failure it ends.
void audio_stream_rtp::tell_sound_device_news()
{
    const sound_device_counts now = sound_device_counts_now();
    // The new counts are stored before anything is reported, so a handler that leads back here
    // does not hear the same news twice. Several events of one kind between two checks make one
    // report.
    const sound_device_counts told = std::exchange(device_told_, now);
    const auto tell = [this](sound_device_news news) {
        if (on_sound_device) on_sound_device(news);
    };
    if (now.missing > told.missing) tell(sound_device_news::none_found);
    if (now.failures > told.failures) LOG_WARN << "voe the sound device failed during the call: the call goes on without it";
    if (now.stops > told.stops) tell(sound_device_news::stopped);
    // From 1 failure and 1 stop to 3 and 2, the difference grows from 0 to 1: one failure was a
    // stop, the other an open that failed, and both are told.
    if (now.failures - now.stops > told.failures - told.stops) tell(sound_device_news::cannot_open);
    if (now.returns > told.returns) tell(sound_device_news::back);
}

audio_stream_rtp::sound_device_counts audio_stream_rtp::sound_device_counts_now() const
{
    sound_device_counts counts;
    if (hardware_) {
        hardware_->GetSoundDeviceFailures(counts.failures);
        hardware_->GetSoundDeviceEvents(counts.stops, counts.returns, counts.missing);
    }
    return counts;
}

// Starts from fresh parameters and not the call's, so the call's address, codec and heartbeat
// setting do not carry over. Calls after the first do nothing.
void audio_stream_rtp::open_rec_transport()
{
    if (rec_transport_open_ || !initialised_) return;
    stream_param rec_param;
    rec_param.cod = find_codec("ILBC");
    rec_param.rtp = false;
    rec_param.send_heart_beat = false;
    rec_transport_ = std::make_unique<rtp_transport>(network_, rec_channel_, rec_param, heart_beat_);
    rec_transport_->start();
    rec_transport_open_ = true;
}

void audio_stream_rtp::close_rec_transport()
{
    if (!rec_transport_open_) return;
    base_->StopSend(rec_channel_);
    close_rec_stream(0, 0);
    close_monit_stream(0, 0);
    rec_transport_->stop();
    // Lowered last, because the two close calls above return at once when it is false.
    rec_transport_open_ = false;
}

void audio_stream_rtp::open_rec_stream(uint32_t ip, uint16_t port)
{
    if (!initialised_) return;
    open_rec_transport();
    // This adds a destination but does not start the channel; packets flow once modify_stream has
    // put the stream into an active mode.
    rec_transport_->AddSendDestination(ip, port, kDestRecorder);
    LOG_INFO << " voe AddSendDestination() to rec_monit_channel ip =" << ip_to_string(ip) << "port = " << ntohs(port);
}

void audio_stream_rtp::close_rec_stream(uint32_t ip, uint16_t port)
{
    if (!initialised_ || !rec_transport_open_) return;
    LOG_INFO << "close_rec_stream.";
    // The zero pair clears the recorders alone; supervisors are another kind of destination and
    // stay.
    if (ip == 0 && port == 0) {
        rec_transport_->DelSendDestination(0, 0, kDestAllRecorders);
        LOG_INFO << "voe DelSendDestination() delete all target.";
    } else {
        rec_transport_->DelSendDestination(ip, port, kDestRecorder);
        LOG_INFO << "voe DelSendDestination() to rec_monit_channel ip: " << ip_to_string(ip) << "port: " << ntohs(port);
    }
}

void audio_stream_rtp::open_monit_stream(uint32_t ip, uint16_t port)
{
    if (!initialised_) return;
    open_rec_transport();
    LOG_INFO << "open_monit_stream() StartSend";
    rec_transport_->AddSendDestination(ip, port, kDestSupervisor);
    LOG_INFO << " voe AddSendDestination() to rec_monit_channel ip =" << ip_to_string(ip) << "port = " << ntohs(port);
    LOG_INFO << "open_monit_stream() StartRecv";
    // Unlike for a recorder, the channel also receives and plays, so what is sent to its port is
    // heard on this side.
    if (base_->StartReceive(rec_channel_) != 0) LOG_INFO << " base1_->StartReceive(rec_monit_channel_) fail";
    if (base_->StartPlayout(rec_channel_) != 0) LOG_INFO << " base1_->StartPlayout(rec_monit_channel_) fail";
}

void audio_stream_rtp::close_monit_stream(uint32_t ip, uint16_t port)
{
    if (!initialised_ || !rec_transport_open_) return;
    LOG_INFO << "voe close_monit_stream \n";
    if (ip == 0 && port == 0)
        rec_transport_->DelSendDestination(0, 0, kDestAllSupervisors);
    else
        rec_transport_->DelSendDestination(ip, port, kDestSupervisor);
    if (base_->StopPlayout(rec_channel_) != 0) LOG_INFO << " base1_->StopPlayout(rec_monit_channel_) fail";
    if (base_->StopReceive(rec_channel_) != 0) LOG_INFO << " base1_->StopReceive(rec_monit_channel_) fail";
}

// Asking for the port opens the recording transport if need be, since there is no port before
// that.
uint16_t audio_stream_rtp::get_rec_local_port()
{
    if (!initialised_) return 0;
    open_rec_transport();
    return rec_transport_ ? rec_transport_->local_port() : 0;
}

// Returns 0 when the stream is not set up, already records or cannot record, and 1 when recording
// started or rec_mode asks for none.
int audio_stream_rtp::start_local_record()
{
    if (!initialised_ || local_recording_) return 0;
    if (param.rec_mode == kRecNone) return 1;
    param.rec_file_base_name = clean_record_base_name(param.rec_file_base_name);
    const std::string folder = local_record_folder(param.rec_path, param.agent_id, now_date_string());
    if (folder.empty()) return record_failed("the agent id is not a plain folder name");
    if (!platform::create_directories(folder, platform::kPrivateDirMode)) {
        return record_failed("the folder " + folder + " cannot be made");
    }
    const local_record_names names = make_local_record_names(folder, param.rec_file_base_name, now_time_hhmmss());
    webrtc::CodecInst pcm{};
    // Null when the codec entry cannot be read, which leaves the file format to the engine.
    webrtc::CodecInst* compression = codec_ && codec_->GetCodec(kRecordingCodecEntry, pcm) == 0 ? &pcm : nullptr;

    int failures = 0;
    switch (param.rec_mode) {
    case kRecMixed:
        if (file_->StartRecordingSentAudio(rec_channel_, names.mixed.c_str(), compression, -1) != 0) {
            ++failures;
        } else if (mp3_wav_path_.empty()) {
            // Only this mode notes the path for the converter; the mixed file of kRecBoth is not
            // handed over and stays a WAV.
            mp3_wav_path_ = names.mixed;
        }
        break;
    case kRecSides:
        // Each comparison adds 1 for a failure, and the second file is tried even if the first
        // failed. The local file takes what is sent, the net file what is played.
        failures += file_->StartRecordingSentAudio(main_channel_, names.local.c_str(), compression, -1) != 0;
        failures += file_->StartRecordingPlayout(main_channel_, names.net.c_str(), compression, -1) != 0;
        break;
    case kRecBoth:
        failures += file_->StartRecordingSentAudio(rec_channel_, names.mixed.c_str(), compression, -1) != 0;
        failures += file_->StartRecordingSentAudio(main_channel_, names.local.c_str(), compression, -1) != 0;
        failures += file_->StartRecordingPlayout(main_channel_, names.net.c_str(), compression, -1) != 0;
        break;
    default: break;
    }
    // The files that did start go on; the agent hears of the others.
    if (failures != 0) record_failed("a recording file in " + folder + " cannot be written");
    // Set even after failures, so that stop_local_record ends the files that did start, and a
    // later mode change does not try again.
    local_recording_ = true;
    return 1;
}

// Returns 0 so that a caller can pass it on as its own result; a recording that failed in part
// ignores it and goes on.
int audio_stream_rtp::record_failed(const std::string& why)
{
    LOG_WARN << "local recording failed: " << why;
    if (param.on_record_error) param.on_record_error("local recording failed: " + why);
    return 0;
}

int audio_stream_rtp::stop_local_record()
{
    if (!initialised_ || !local_recording_) return 0;
    if (param.rec_mode == kRecNone) return 1;
    switch (param.rec_mode) {
    case kRecMixed:
        // The recording has to stop first, as the converter needs the finished WAV. MP3Maker
        // encodes on the calling thread, so ending the stream waits for it.
        file_->StopRecordingSentAudio(rec_channel_);
        if (const auto converter = current_recording_converter(); converter && !mp3_wav_path_.empty())
            converter->convert(mp3_wav_path_);
        break;
    case kRecSides:
        file_->StopRecordingSentAudio(main_channel_);
        file_->StopRecordingPlayout(main_channel_);
        break;
    case kRecBoth:
        file_->StopRecordingSentAudio(rec_channel_);
        file_->StopRecordingSentAudio(main_channel_);
        file_->StopRecordingPlayout(main_channel_);
        break;
    default: break;
    }
    local_recording_ = false;
    return 1;
}

}  // namespace quorvex
