#include "service/media/audio_stream_rtp.h"

#include "support/goertzel.h"
#include "support/loop_thread.h"
#include "support/thread_count.h"
#include "loopback_peer.h"
#include "wav_fixture.h"
#include "platform/test_support.h"
#include "service/foundation/Timer.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/time_texts.h"
#include "service/media/recording_converter.h"
#include "service/media/wav_data.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/g711.h"
#include "../foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace quorvex;
using webrtc::voe::virtual_audio_device;

namespace {

using media_test::kLoopback;
using bytes = std::vector<uint8_t>;

// A far end that only listens, to see what goes on the wire.
struct wire_peer : media_test::loopback_peer {
    wire_peer() : loopback_peer(150, 30) {}
};

// A sine pair at a level well inside 16 bits.
virtual_audio_device::generator tone_pair(double low, double high)
{
    auto n = std::make_shared<long>(0);
    return [n, low, high](int16_t* frame, int samples) {
        for (int i = 0; i < samples; ++i, ++*n) {
            const double t = static_cast<double>(*n) / 8000.0;
            frame[i] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * low * t) + 5000 * std::sin(2 * M_PI * high * t));
        }
    };
}

class AudioStreamRtpTest : public ::testing::Test {
protected:
    AudioStreamRtpTest()
        : documents_("ORVANTEL_COMMON_DOCUMENTS", dir_.path().c_str()), runtime_("XDG_RUNTIME_DIR", dir_.path().c_str())
    {
        webrtc::voe::choose_audio_device(webrtc::voe::device_choice::virtual_device);
        device().reset();
    }
    ~AudioStreamRtpTest() override { device().reset(); }

    static virtual_audio_device& device() { return virtual_audio_device::instance(); }

    stream_param params(const char* codec, bool rtp)
    {
        ini_file ini(dir_.path() + "/none.ini", dir_.path() + "/none2.ini");
        stream_param p(ini);
        p.cod = find_codec(codec);
        p.rtp = rtp;
        p.agent_id = "1001";
        p.rec_path = dir_.path() + "/rec";
        p.local_record = false;
        return p;
    }

    std::unique_ptr<audio_stream_rtp> make(const stream_param& p, int quality_ms = audio_stream_rtp::kQualityPeriodMs)
    {
        auto stream = std::make_unique<audio_stream_rtp>(p, capture_factory(), quality_ms);
        EXPECT_EQ(stream->init_result, 0);
        return stream;
    }

    // Runs the shared device for the given time in small steps, giving the sockets time between them.
    static void run_device(int ms)
    {
        for (int done = 0; done < ms; done += 20) {
            device().pump(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The DTMF pair heard in the last 400 ms of the playout.
    static dtmf_pair heard_pair()
    {
        const std::vector<int16_t> played = device().take_playout();
        if (played.size() < 3200) return {-1, -1};
        return strongest_dtmf(played.data() + played.size() - 3200, 3200);
    }

    // Runs the device until the pair is heard, for at most three seconds of audio, so that a loaded
    // machine that delivers late does not fail the call; the pair last heard.
    static dtmf_pair run_until_heard(int low, int high)
    {
        dtmf_pair heard{-1, -1};
        for (int ms = 0; ms < 3000 && !(heard.low == low && heard.high == high); ms += 400) {
            run_device(400);
            heard = heard_pair();
        }
        return heard;
    }

    // Whether the stream counts its far end as flowing within a second more of audio: its count of
    // loud frames can trail what the device already played on a loaded machine.
    static bool flows_soon(audio_stream& stream)
    {
        for (int ms = 0; ms < 1000 && !stream.is_media_flowing(); ms += 100) run_device(100);
        return stream.is_media_flowing();
    }

    test_support::temp_dir dir_;
    test_support::scoped_env documents_;
    test_support::scoped_env runtime_;
};

}  // namespace

// Two streams on loopback sockets: one sends what the microphone hears, the other plays it.
TEST_F(AudioStreamRtpTest, ToneCrossesALoopbackCall)
{
    const struct {
        const char* codec;
        bool rtp;
    } calls[] = {{"G711", true},  {"G711", false},    {"G711/20", false}, {"G729", true},
                 {"G729", false}, {"G729/20", true}, {"ILBC", true},     {"ILBC", false}};
    for (const auto& c : calls) {
        SCOPED_TRACE(std::string(c.codec) + (c.rtp ? " rtp" : " counter"));
        device().set_capture(tone_pair(852, 1477));
        auto sender = make(params(c.codec, c.rtp));
        auto listener = make(params(c.codec, c.rtp));
        listener->set_remote_address(kLoopback, sender->get_local_port());
        sender->open_stream(kModeSending, kLoopback, listener->get_local_port());
        listener->open_stream(kModeListening, 0, 0);
        const dtmf_pair heard = run_until_heard(852, 1477);
        EXPECT_EQ(heard.low, 852);
        EXPECT_EQ(heard.high, 1477);
        EXPECT_TRUE(flows_soon(*listener));
        EXPECT_FALSE(sender->is_media_flowing());
        sender->close_stream();
        listener->close_stream();
    }
}

TEST_F(AudioStreamRtpTest, DtmfCrossesInBand)
{
    for (const char* codec : {"G711", "G729"}) {
        SCOPED_TRACE(codec);
        auto sender = make(params(codec, false));
        auto listener = make(params(codec, false));
        listener->set_remote_address(kLoopback, sender->get_local_port());
        sender->open_stream(kModeSending, kLoopback, listener->get_local_port());
        listener->open_stream(kModeListening, 0, 0);
        run_device(200);
        device().take_playout();
        sender->send_dtmf('*');
        // the 240 ms tone, looked for in 100 ms steps of what is played until it shows
        std::vector<int16_t> played;
        bool found = false;
        for (int ms = 0; ms < 2400 && !found; ms += 200) {
            run_device(200);
            const std::vector<int16_t> more = device().take_playout();
            played.insert(played.end(), more.begin(), more.end());
            for (size_t at = 0; at + 800 <= played.size() && !found; at += 800) {
                const dtmf_pair p = strongest_dtmf(played.data() + at, 800);
                found = p.low == 941 && p.high == 1209;
            }
        }
        EXPECT_TRUE(found);
    }
    log_capture logs;
    auto stream = make(params("G711", false));
    stream->send_dtmf('A');
    EXPECT_NE(logs.lines().find("ftmf error"), std::string::npos);
}

// A muted sender sends silence; an agent-id prompt reaches the far end in place of it.
TEST_F(AudioStreamRtpTest, MuteAndPrompt)
{
    device().set_capture(tone_pair(770, 1209));
    auto sender = make(params("G711", true));
    auto listener = make(params("G711", true));
    listener->set_remote_address(kLoopback, sender->get_local_port());
    sender->open_stream(kModeSending, kLoopback, listener->get_local_port());
    listener->open_stream(kModeListening, 0, 0);
    sender->set_mute(true);
    run_device(600);
    EXPECT_EQ(heard_pair().low, -1);

    // a missing prompt is one line that names it, and no engine error
    {
        log_capture missing;
        sender->start_play_agentid("1001.wav");
        const std::string lines = missing.lines();
        EXPECT_NE(lines.find("no agent-id prompt file " + dir_.path() + "/Orvantel/AgentIDPlaySource/1001.wav"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(lines.find("cannot play"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("start_play_agentid() fail"), std::string::npos) << lines;
    }

    // a prompt of key 9's pair, written where prompts live
    std::filesystem::create_directories(dir_.path() + "/Orvantel/AgentIDPlaySource");
    std::vector<int16_t> samples(16000);
    tone_pair(852, 1477)(samples.data(), static_cast<int>(samples.size()));
    test_support::write_file(dir_.path() + "/Orvantel/AgentIDPlaySource/1001.wav", wav_image(samples, 8000));

    sender->set_mute(false);
    device().set_capture(nullptr);
    log_capture logs;
    sender->start_play_agentid("1001.wav");
    EXPECT_NE(logs.lines().find("voe start_play_agentid() succ."), std::string::npos);
    const dtmf_pair heard = run_until_heard(852, 1477);
    EXPECT_EQ(heard.low, 852);
    EXPECT_EQ(heard.high, 1477);
    sender->stop_play_agentid();
}

TEST_F(AudioStreamRtpTest, PacketSizesAndRatesOnTheWire)
{
    const struct {
        const char* codec;
        bool rtp;
        size_t size;
        int per_600ms;
    } cases[] = {{"G729", true, 72, 10},     {"G729", false, 64, 10},    {"G729/20", true, 32, 30},
                 {"G729/20", false, 24, 30}, {"G711", true, 492, 10},    {"G711", false, 484, 10},
                 {"G711/20", true, 172, 30}, {"G711/20", false, 164, 30}, {"ILBC", true, 62, 20},
                 {"ILBC", false, 56, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + (c.rtp ? " rtp" : " counter"));
        wire_peer far_end;
        auto stream = make(params(c.codec, c.rtp));
        stream->open_stream(kModeSending, kLoopback, far_end.port);  // sending only: no heart beats
        device().pump(60);
        const std::vector<bytes> got = far_end.drain();
        EXPECT_EQ(got.size(), static_cast<size_t>(c.per_600ms));
        for (const bytes& d : got) EXPECT_EQ(d.size(), c.size);
        stream->close_stream();
    }
}

// What an old gateway receives in the counter form: consecutive counters, then bare codec frames
// that an outside decoder plays back as the tone the agent's microphone heard.
TEST_F(AudioStreamRtpTest, CounterFormDecodesWithFfmpeg)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
    const struct {
        const char* codec;
        const char* input;   // how ffmpeg is told what the frames are
        const char* header;  // what the file format puts before the frames
        size_t frame_bytes;  // of each datagram, behind the counter
        size_t packets;      // in 1.2 s
    } cases[] = {{"G711", "-f alaw -ar 8000 -ac 1", "", 480, 20},
                 {"G729", "-f g729", "", 60, 20},
                 {"ILBC", "-f ilbc", "#!iLBC30\n", 50, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        device().set_capture(tone_pair(941, 1336));
        wire_peer gateway;
        auto stream = make(params(c.codec, false));
        stream->open_stream(kModeSending, kLoopback, gateway.port);
        device().pump(120);
        const std::vector<bytes> got = gateway.drain();
        stream->close_stream();
        ASSERT_EQ(got.size(), c.packets);

        std::string frames = c.header;
        for (size_t i = 0; i < got.size(); ++i) {
            const uint32_t counter = got[i][0] | got[i][1] << 8 | got[i][2] << 16 | uint32_t(got[i][3]) << 24;
            if (i > 0) {
                const uint32_t before = got[i - 1][0] | got[i - 1][1] << 8 | got[i - 1][2] << 16 | uint32_t(got[i - 1][3]) << 24;
                EXPECT_EQ(counter, before + 1);
            }
            ASSERT_GE(got[i].size(), 4 + c.frame_bytes);
            frames.append(got[i].begin() + 4, got[i].begin() + 4 + static_cast<long>(c.frame_bytes));
        }
        const std::string coded = dir_.path() + "/wire.frames", raw = dir_.path() + "/wire.raw";
        test_support::write_file(coded, frames);
        const std::string command = std::string("ffmpeg -v error -y ") + c.input + " -i " + coded +
                                    " -f s16le -ar 8000 -ac 1 " + raw;
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string pcm = test_support::read_file(raw);
        ASSERT_GE(pcm.size(), 6400u);
        std::vector<int16_t> samples(pcm.size() / 2);
        std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
        const dtmf_pair pair = strongest_dtmf(samples.data() + samples.size() - 3200, 3200);
        EXPECT_EQ(pair.low, 941);
        EXPECT_EQ(pair.high, 1336);
    }
}

TEST_F(AudioStreamRtpTest, FramingIsLearntFromTheFarEnd)
{
    for (bool far_end_rtp : {true, false}) {
        SCOPED_TRACE(far_end_rtp);
        device().set_capture(tone_pair(770, 1336));
        stream_param learner_param = params("G729", !far_end_rtp);  // starts with the wrong belief
        learner_param.detect_framing = true;
        auto sender = make(params("G729", far_end_rtp));
        auto learner = make(learner_param);
        learner->set_remote_address(kLoopback, sender->get_local_port());
        sender->open_stream(kModeSending, kLoopback, learner->get_local_port());
        learner->open_stream(kModeListening, 0, 0);
        const dtmf_pair heard = run_until_heard(770, 1336);
        EXPECT_EQ(heard.low, 770);
        EXPECT_EQ(heard.high, 1336);
        learner->modify_stream(kModeListening);  // the stream takes the learnt framing at a mode change
        EXPECT_EQ(learner->param.rtp, far_end_rtp);
        sender->close_stream();
        learner->close_stream();
    }
}

TEST_F(AudioStreamRtpTest, HeartBeatsOnModeChanges)
{
    wire_peer far_end;
    stream_param p = params("G729", false);
    p.redundancy = true;
    auto stream = make(p);

    // the platform heart beat, bytes checked by hand against its message table
    const std::string expected("\x0A\0\0\0" "\x32\0\0\0"  // class 10, type 50
                               "\x05\0\0\0" "1001\0"       // theSender block with its NUL
                               "\0\0\0\0" "\0\0" "\0\0"     // SIP phone address and ports
                               "\x01\0\0\0" "\x01\0\0\0"  // clientType, redundancyRate
                               "\0\0\0\0",                 // no chat entries
                               37);
    const bytes heart_beat(stream->heart_beat_packet().begin(), stream->heart_beat_packet().end());
    EXPECT_EQ(std::string(heart_beat.begin(), heart_beat.end()), expected);
    const struct {
        int mode;
        size_t heart_beats;
    } steps[] = {{kModeTalking, 6}, {kModeHeld, 6}, {kModeTalking, 6}, {kModeSending, 0}, {kModeListening, 6}, {kModeEnded, 0}};
    stream->set_remote_address(kLoopback, far_end.port);
    for (const auto& s : steps) {
        stream->open_stream(s.mode, 0, 0);
        const std::vector<bytes> got = far_end.drain();
        EXPECT_EQ(static_cast<size_t>(std::count(got.begin(), got.end(), heart_beat)), s.heart_beats) << s.mode;
    }

    p.send_heart_beat = false;
    auto quiet = make(p);
    quiet->open_stream(kModeTalking, kLoopback, far_end.port);
    EXPECT_TRUE(far_end.drain().empty());
}

TEST_F(AudioStreamRtpTest, CallDestinationFollowsOpenStream)
{
    auto stream = make(params("G729", true));
    const uint32_t a = inet_addr("10.0.0.1"), b = inet_addr("10.0.0.2");
    stream->open_stream(kModeTalking, a, htons(4000));
    EXPECT_EQ(stream->call_destinations(), (std::vector<send_destination>{{a, htons(4000), kDestCall}}));
    stream->open_stream(kModeListening, b, htons(5000));  // listening leaves address and destination
    EXPECT_EQ(stream->param.remote_ip, a);
    stream->set_remote_address(b, htons(5000));
    stream->open_stream(kModeTalking, 0, 0);  // keeps the stored address, replaces the destination
    EXPECT_EQ(stream->call_destinations(), (std::vector<send_destination>{{b, htons(5000), kDestCall}}));
    stream->close_stream();
}

TEST_F(AudioStreamRtpTest, SpanFollowsTheCodec)
{
    const struct {
        const char* codec;
        int32_t span;
    } cases[] = {{"G729", 60}, {"G729/20", 20}, {"ILBC", 30}, {"ISAC", 0}, {"G711", 60}, {"G711/20", 20}};
    for (const auto& c : cases) {
        stream_param p = params(c.codec, true);
        p.span = 99;
        EXPECT_EQ(make(p)->param.span, c.span) << c.codec;
    }
}

namespace {

class hold_spy : public capture_info_adapter {
public:
    void on_rtp_sent(const char*, int) override { ++sent; }
    void on_rtp_received(const char*, int) override {}
    void on_rr_received(const char*, int) override {}
    void on_ssr_received(const char*, int) override {}
    void set_hold(int held) override { holds.push_back(held); }
    std::atomic<int> sent{0};
    std::vector<int> holds;
};

}  // namespace

// The capture is made once, when the call first talks, held and resumed with the call, and no longer
// fed once the call has ended.
TEST_F(AudioStreamRtpTest, CaptureFollowsTheCall)
{
    const struct {
        bool redundancy;
        int size, payload;
    } cases[] = {{false, 64, 60}, {true, 124, 60}};
    for (const auto& c : cases) {
        auto spy = std::make_shared<hold_spy>();
        std::vector<std::pair<int, int>> made;
        stream_param p = params("G729", true);
        p.redundancy = c.redundancy;
        wire_peer far_end;
        audio_stream_rtp stream(p, [&](int size, int payload) {
            made.emplace_back(size, payload);
            return spy;
        });
        stream.open_stream(kModeTalking, kLoopback, far_end.port);
        EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{c.size, c.payload}}));
        device().pump(12);
        EXPECT_EQ(spy->sent.load(), 2);
        stream.modify_stream(kModeHeld);
        stream.modify_stream(kModeTalking);
        stream.close_stream();
        stream.modify_stream(kModeTalking);
        device().pump(12);
        EXPECT_EQ(spy->sent.load(), 2);  // detached at the end, not attached again
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(spy->holds, (std::vector<int>{1, 0, 0}));
    }
}

TEST_F(AudioStreamRtpTest, RecordingAndMonitorDestinations)
{
    auto stream = make(params("G729", true));
    const uint16_t port = stream->get_rec_local_port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(stream->get_rec_local_port(), port);
    EXPECT_NE(port, stream->get_local_port());

    const uint32_t rec1 = inet_addr("10.0.0.1"), rec2 = inet_addr("10.0.0.2"), sup = inet_addr("10.0.0.3");
    stream->open_rec_stream(rec1, htons(1));
    stream->open_rec_stream(rec2, htons(2));
    stream->open_monit_stream(sup, htons(3));
    stream->close_rec_stream(0, 0);
    EXPECT_EQ(stream->rec_destinations(), (std::vector<send_destination>{{sup, htons(3), kDestSupervisor}}));
    stream->open_rec_stream(rec1, htons(1));
    stream->close_monit_stream(sup, htons(3));
    EXPECT_EQ(stream->rec_destinations(), (std::vector<send_destination>{{rec1, htons(1), kDestRecorder}}));
}

TEST_F(AudioStreamRtpTest, FailedSetUpAnswersEverything)
{
    device().set_device_names({}, {});
    log_capture logs;
    audio_stream_rtp stream(params("G729", true));
    EXPECT_EQ(stream.init_result, kInitNoDevice);
    EXPECT_NE(logs.lines().find("voe 没有发现录音设备"), std::string::npos);
    EXPECT_EQ(stream.open_stream(kModeTalking, kLoopback, htons(9)), 0);
    stream.modify_stream(kModeHeld);
    stream.open_rec_stream(kLoopback, htons(9));
    stream.open_monit_stream(kLoopback, htons(9));
    stream.close_rec_stream(0, 0);
    stream.close_monit_stream(0, 0);
    stream.start_quality_monitor([](float) {});
    stream.send_data("x", 1);
    stream.send_dtmf('1');
    stream.set_mute(true);
    stream.start_play_agentid("a.wav");
    EXPECT_EQ(stream.get_local_port(), 0);
    EXPECT_EQ(stream.get_rec_local_port(), 0);
    EXPECT_FALSE(stream.is_media_flowing());
    EXPECT_EQ(stream.start_local_record(), 0);
    stream.close_stream();
}

TEST_F(AudioStreamRtpTest, DeviceChosenByNamePrefix)
{
    device().set_device_names({"USB Headset", "Built-in Mic"}, {"Built-in Speaker", "USB Headset"});
    log_capture logs;
    stream_param p = params("G729", true);
    p.capture_dev_name = "";  // the first listed device, not the default one
    p.playback_dev_name = "USB";
    auto stream = make(p);
    EXPECT_NE(logs.lines().find("voe SetRecordDeviceName succ. device name USB Headset"), std::string::npos);
    EXPECT_NE(logs.lines().find("voe SetPlayOutDeviceName succ. device name USB Headset"), std::string::npos);
    p.capture_dev_name = "Nothing like it";
    auto fallback = make(p);
    EXPECT_NE(logs.lines().find("device name SET_DEFAULT_DEVICE"), std::string::npos);
}

// The check is a timer task on the loop, not a thread; a report that stops the monitor ends it.
TEST_F(AudioStreamRtpTest, QualityMonitorReportsSilenceAsTotalLossFromTheLoop)
{
    loop_thread loop;
    ASSERT_EQ(quorvex::Timer::start([&](quorvex::timer_service::callback due) { loop.loop().post(std::move(due)); }), 0);
    auto stream = make(params("G729", true), 20);
    std::atomic<int> calls{0};
    std::atomic<float> last{-1};
    std::atomic<bool> on_loop{true};
    stream->open_stream(kModeTalking, kLoopback, htons(9));
    const size_t threads = thread_count();
    quorvex::audio_stream_rtp* const monitored = stream.get();
    stream->start_quality_monitor([&, monitored](float loss) {
        if (!loop.loop().in_loop_thread()) on_loop = false;
        last = loss;
        if (++calls == 2) monitored->stop_quality_monitor();
    });
    EXPECT_EQ(thread_count(), threads);
    for (int i = 0; i < 200 && calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(last.load(), 1.0f);
    EXPECT_TRUE(on_loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(calls.load(), 2);

    stream->start_quality_monitor([&](float) { ++calls; });
    stream.reset();  // a stream that goes stops its check: nothing calls back into it
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(calls.load(), 2);
    quorvex::Timer::stop();
}

TEST_F(AudioStreamRtpTest, LocalRecordingOfBothSides)
{
    device().set_capture(tone_pair(697, 1209));
    stream_param p = params("G711", true);
    p.rec_mode = kRecSides;
    p.local_record = true;
    p.rec_file_base_name = "in_1:2/3";
    wire_peer far_end;
    auto stream = make(p);
    stream->open_stream(kModeTalking, kLoopback, far_end.port);
    device().pump(50);
    stream->modify_stream(kModeHeld);
    stream->modify_stream(kModeTalking);  // the same files go on
    device().pump(50);
    stream->close_stream();

    const std::string folder = p.rec_path + "/RecordFiles/1001/" + now_date_string();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("in_1-2-3_", 0), 0u);
    EXPECT_EQ(names[0].substr(names[0].size() - 10), "_local.wav");
    EXPECT_EQ(names[1].substr(names[1].size() - 8), "_net.wav");
    // Calls with customers: private to their owner, whatever the umask.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(p.rec_path + "/RecordFiles").permissions(), fs::perms::owner_all);
    for (const std::string& name : names) {
        EXPECT_EQ(fs::status(folder + "/" + name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    }

    pcm_sound local;
    ASSERT_TRUE(read_wav_file(folder + "/" + names[0], local));
    EXPECT_EQ(local.rate, 8000);
    ASSERT_GE(local.samples.size(), 1600u);
    const dtmf_pair pair = strongest_dtmf(local.samples.data() + local.samples.size() - 1600, 1600);
    EXPECT_EQ(pair.low, 697);
    EXPECT_EQ(pair.high, 1209);
}

namespace {

class converter_spy : public recording_converter {
public:
    void convert(const std::string& wav_path) override { converted.push_back(wav_path); }
    std::vector<std::string> converted;
};

}  // namespace

// The mixed file goes to the MP3 converter when the call ends; the two-sides mode gives it nothing.
TEST_F(AudioStreamRtpTest, MixedRecordingGoesToTheConverter)
{
    auto spy = std::make_shared<converter_spy>();
    set_recording_converter(spy);
    for (int32_t rec_mode : {kRecMixed, kRecSides}) {
        stream_param p = params("G711", true);
        p.rec_mode = rec_mode;
        p.local_record = true;
        p.rec_file_base_name = "out_" + std::to_string(rec_mode);
        auto stream = make(p);
        stream->open_stream(kModeTalking, kLoopback, htons(9));
        device().pump(20);
        stream->close_stream();
    }
    set_recording_converter(nullptr);
    ASSERT_EQ(spy->converted.size(), 1u);
    EXPECT_NE(spy->converted[0].find("/out_1_"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(spy->converted[0]));
}

TEST_F(AudioStreamRtpTest, UnsafeIdsRecordNothing)
{
    stream_param p = params("G711", true);
    p.rec_mode = kRecSides;
    p.local_record = true;
    p.agent_id = "../../etc";
    auto stream = make(p);
    EXPECT_EQ(stream->start_local_record(), 0);
    EXPECT_FALSE(std::filesystem::exists(p.rec_path));
    log_capture logs;
    stream->start_play_agentid("../secret.wav");
    EXPECT_EQ(logs.lines().find("succ"), std::string::npos);
}

// A recording that cannot be made is told to the stream's owner (the agent tells the control), not only
// logged; the call goes on.
TEST_F(AudioStreamRtpTest, RecordingThatCannotBeMadeIsTold)
{
    const std::string blocker = dir_.path() + "/a_file";
    std::ofstream(blocker) << "not a folder";
    const struct {
        const char* about;
        std::string agent_id;
        std::string rec_path;
        const char* told;
    } cases[] = {
        {"an unsafe agent id", "../../etc", "", "local recording failed: the agent id is not a plain folder name"},
        {"a folder below a file", "1001", blocker + "/rec", "local recording failed: the folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.about);
        stream_param p = params("G711", true);
        p.rec_mode = kRecSides;
        p.agent_id = c.agent_id;
        if (!c.rec_path.empty()) p.rec_path = c.rec_path;
        std::vector<std::string> told;
        p.on_record_error = [&told](const std::string& why) { told.push_back(why); };
        auto stream = make(p);
        EXPECT_EQ(stream->start_local_record(), 0);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(c.told, 0), 0u) << told[0];
    }
}

// A log folder that cannot be made costs the engine's trace only: the call still gets its voice.
TEST_F(AudioStreamRtpTest, VoiceWithoutATraceFolder)
{
    std::filesystem::create_directories(dir_.path() + "/Orvantel");
    std::ofstream(dir_.path() + "/Orvantel/log") << "a file where the log folder goes";
    auto stream = make(params("G711", true));
    EXPECT_EQ(stream->init_result, 0);
}

namespace {

uint32_t counter_of(const bytes& d) { return d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24; }

// The share of a signal's power that lies at one frequency (near 1 for a pure tone), averaged over
// 100 ms blocks so that a phase jump at a late packet does not hide the tone.
double power_share(const std::vector<int16_t>& samples, size_t from, double frequency)
{
    constexpr size_t kBlock = 800;
    double sum = 0;
    int blocks = 0;
    for (size_t at = from; at + kBlock <= samples.size(); at += kBlock, ++blocks)
        sum += tone_share(samples.data() + at, kBlock, frequency, 8000);
    return blocks ? sum / blocks : 0;
}

// One RTP packet of 60 ms of A-law, as a gateway's far end sends it.
bytes alaw_packet(uint16_t number, const virtual_audio_device::generator& tone)
{
    bytes packet(12 + 480);
    const uint32_t timestamp = 480u * number;
    packet[0] = 0x80;
    packet[1] = 8;
    packet[2] = static_cast<uint8_t>(number >> 8);
    packet[3] = static_cast<uint8_t>(number);
    for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    packet[11] = 0x42;  // any SSRC
    int16_t pcm[480];
    tone(pcm, 480);
    for (int i = 0; i < 480; ++i) packet[12 + i] = webrtc::voe::alaw_encode(pcm[i]);
    return packet;
}

}  // namespace

// Every 30 ms the recording/monitor channel's iLBC frame goes out: bare to a recording server, in
// the counter form to a supervisor.
TEST_F(AudioStreamRtpTest, RecordingChannelOnTheWire)
{
    device().set_capture(tone_pair(697, 1209));
    wire_peer far_end, recorder, supervisor;
    auto stream = make(params("G729", true));
    stream->open_stream(kModeTalking, kLoopback, far_end.port);
    stream->open_rec_stream(kLoopback, recorder.port);
    stream->open_monit_stream(kLoopback, supervisor.port);
    device().pump(60);
    const std::vector<bytes> recorded = recorder.drain(), monitored = supervisor.drain();

    ASSERT_EQ(recorded.size(), 20u);
    ASSERT_EQ(monitored.size(), 20u);
    for (size_t i = 0; i < monitored.size(); ++i) {
        ASSERT_EQ(recorded[i].size(), 50u);
        ASSERT_EQ(monitored[i].size(), 56u);
        if (i > 0) {
            EXPECT_EQ(counter_of(monitored[i]), counter_of(monitored[i - 1]) + 1);
        }
        EXPECT_EQ(bytes(monitored[i].begin() + 4, monitored[i].begin() + 54), recorded[i]);
        EXPECT_EQ(monitored[i][54], 0);
        EXPECT_EQ(monitored[i][55], 0);
    }

    // held: nothing goes out; a recording server that is let go hears nothing more
    stream->modify_stream(kModeHeld);
    device().pump(30);
    EXPECT_TRUE(supervisor.drain().empty());
    stream->modify_stream(kModeTalking);
    stream->close_rec_stream(kLoopback, recorder.port);
    device().pump(30);
    EXPECT_TRUE(recorder.drain().empty());
    EXPECT_EQ(supervisor.drain().size(), 10u);
    stream->close_stream();
}

// The monitored agent's recording/monitor channel sends the call to a supervisor, whose listen-in
// stream (iLBC, counter form, listening only) plays it; a recording/monitor channel that another
// stream monitors plays what comes to it as well.
TEST_F(AudioStreamRtpTest, MonitorStreamCarriesTheCallToTheSupervisor)
{
    for (bool listen_in_stream : {true, false}) {
        SCOPED_TRACE(listen_in_stream ? "listen-in stream" : "recording/monitor channel");
        device().set_capture(tone_pair(770, 1477));
        wire_peer far_end;
        auto monitored = make(params("G729", true));
        monitored->open_stream(kModeTalking, kLoopback, far_end.port);

        stream_param listen = params("ILBC", false);
        listen.send_heart_beat = false;
        auto supervisor = make(listen);
        if (listen_in_stream) {
            supervisor->open_stream(kModeListening, 0, 0);
            supervisor->set_remote_address(kLoopback, monitored->get_rec_local_port());  // the monitored service
            monitored->open_monit_stream(kLoopback, supervisor->get_local_port());
        } else {
            supervisor->open_monit_stream(kLoopback, monitored->get_rec_local_port());
            monitored->open_monit_stream(kLoopback, supervisor->get_rec_local_port());
        }

        const dtmf_pair heard = run_until_heard(770, 1477);
        EXPECT_EQ(heard.low, 770);
        EXPECT_EQ(heard.high, 1477);
        if (listen_in_stream) {
            EXPECT_TRUE(flows_soon(*supervisor));
        }
        monitored->close_monit_stream(0, 0);
        supervisor->close_stream();
        monitored->close_stream();
    }
}

// The mixed local recording is what the recording/monitor channel sends: the agent and the far end.
TEST_F(AudioStreamRtpTest, MixedRecordingHoldsBothSides)
{
    device().set_capture(tone_pair(697, 1209));
    const virtual_audio_device::generator far_tone = tone_pair(852, 1477);
    stream_param p = params("G711", true);
    p.rec_mode = kRecMixed;
    p.local_record = true;
    p.rec_file_base_name = "mixed";
    wire_peer far_end;
    auto stream = make(p);
    stream->open_stream(kModeTalking, kLoopback, far_end.port);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = kLoopback;
    to.sin_port = stream->get_local_port();
    for (uint16_t number = 0; number < 50; ++number) {
        const bytes packet = alaw_packet(number, far_tone);
        sendto(far_end.fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        device().pump(6);
    }
    stream->close_stream();

    const std::string folder = p.rec_path + "/RecordFiles/1001/" + now_date_string();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 1u);
    pcm_sound mixed;
    ASSERT_TRUE(read_wav_file(folder + "/" + names[0], mixed));
    ASSERT_GE(mixed.samples.size(), 16000u);
    const size_t from = mixed.samples.size() - 8000;  // the last second
    for (double near_or_far : {697, 1209, 852, 1477})
        EXPECT_GT(power_share(mixed.samples, from, near_or_far), 0.1) << near_or_far;
    EXPECT_LT(power_share(mixed.samples, from, 1000), 0.01);
}
