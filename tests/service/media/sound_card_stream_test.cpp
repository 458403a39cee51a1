// A call's stream on a sound card that is slow to open and whose server then goes away: the stream is
// made and sends from the answer while the card still opens, the card's microphone reaches the wire
// once it runs, a card that stops is told to the stream's owner while the call goes on sending, the
// card is heard again in the same call once it comes back, the hang-up returns while the first card's
// stop never does, and the next call opens a card again.

#include "service/media/audio_stream_rtp.h"

#include "loopback_peer.h"
#include "platform/test_support.h"
#include "service/foundation/Timer.h"
#include "service/foundation/ini_file.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/g711.h"
#include "support/goertzel.h"
#include "support/loop_thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace quorvex;
using namespace std::chrono_literals;

namespace {

using media_test::kLoopback;
namespace voe = webrtc::voe;

constexpr double kCardTone = 1000;  // what the card's microphone hears
constexpr int kQualityPeriodMs = 50;

// Something a test opens once; until then whoever waits for it waits.
class gate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        opened_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

// A card whose open waits for `opening`; it then captures a tone into its link and takes its playout
// every 10 ms until stopped, or until its server "ends": it stops, says so, and its stop waits for
// `stopping` as PortAudio's does.
struct fake_card final : voe::device_backend {
    fake_card(std::function<void()> stalled, std::shared_ptr<gate> opening, std::shared_ptr<gate> stopping)
        : stalled(std::move(stalled)), opening(std::move(opening)), stopping(std::move(stopping))
    {
    }
    ~fake_card() override { stop(); }

    std::vector<std::string> capture_names() override { return {"Fake microphone"}; }
    std::vector<std::string> playout_names() override { return {"Fake speaker"}; }
    void connect(std::shared_ptr<voe::card_link> to) override { link = std::move(to); }
    bool start(const std::string&, const std::string&) override
    {
        opening->wait();
        running = true;
        ticker = std::thread([this] { tick(); });
        return true;
    }
    void stop() override
    {
        running = false;
        if (ticker.joinable()) ticker.join();
        if (server_ended) stopping->wait();
    }
    int echo_delay_ms() const override { return 20; }

    void tick()
    {
        long n = 0;
        auto next = std::chrono::steady_clock::now();
        while (running && !server_ended) {
            int16_t frame[voe::kFrameSamples];
            for (int16_t& s : frame) s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * kCardTone * n++ / voe::kSampleRate));
            link->captured(frame, voe::kFrameSamples);
            if (link->playout_ready() >= voe::kFrameSamples) link->take_playout(frame, voe::kFrameSamples);
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
        if (server_ended) stalled();
    }

    const std::function<void()> stalled;
    const std::shared_ptr<gate> opening, stopping;
    std::shared_ptr<voe::card_link> link;
    std::atomic<bool> running{false};
    std::atomic<bool> server_ended{false};
    std::thread ticker;
};

class SoundCardStreamTest : public ::testing::Test {
protected:
    SoundCardStreamTest() : runtime_("XDG_RUNTIME_DIR", dir_.path().c_str())
    {
        voe::audio_hub::instance().use_card_factory([this](std::function<void()> stalled) {
            auto card = std::make_unique<fake_card>(std::move(stalled), opening, stopping);
            std::lock_guard<std::mutex> hold(cards_lock);
            cards.push_back(card.get());
            return card;
        });
        voe::choose_audio_device(voe::device_choice::sound_card);
        EXPECT_EQ(quorvex::Timer::start([this](quorvex::timer_service::callback due) { loop_.loop().post(std::move(due)); }), 0);
    }
    ~SoundCardStreamTest() override
    {
        opening->open();
        stopping->open();
        voe::choose_audio_device(voe::device_choice::virtual_device);
        voe::audio_hub::instance().use_card_factory(nullptr);
        quorvex::Timer::stop();
    }

    std::unique_ptr<audio_stream_rtp> call_to(const media_test::loopback_peer& far_end)
    {
        ini_file ini(dir_.path() + "/none.ini", dir_.path() + "/none2.ini");
        stream_param p(ini);
        p.cod = find_codec("G711/20");
        p.rtp = true;
        p.agent_id = "1001";
        p.local_record = false;
        auto stream = std::make_unique<audio_stream_rtp>(p, capture_factory(), kQualityPeriodMs);
        EXPECT_EQ(stream->init_result, kInitOk);
        stream->open_stream(kModeTalking, kLoopback, far_end.port);
        return stream;
    }

    fake_card* card(size_t i)
    {
        std::lock_guard<std::mutex> hold(cards_lock);
        return i < cards.size() ? cards[i] : nullptr;
    }

    // The packets that reach the far end in the next `time`.
    static std::vector<std::vector<uint8_t>> received(media_test::loopback_peer& far_end, std::chrono::milliseconds time)
    {
        std::vector<std::vector<uint8_t>> got;
        for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;) {
            pollfd p{far_end.fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            uint8_t buffer[2048];
            const ssize_t n = ::recv(far_end.fd, buffer, sizeof buffer, 0);
            if (n > 0) got.emplace_back(buffer, buffer + n);
        }
        return got;
    }

    // Whether the far end hears the card's tone within a few seconds.
    static bool hears_the_card(media_test::loopback_peer& far_end)
    {
        for (int tries = 0; tries < 30; ++tries) {
            std::vector<int16_t> heard;
            for (const auto& packet : received(far_end, 300ms)) {
                for (size_t i = 12; i < packet.size(); ++i) heard.push_back(webrtc::voe::alaw_decode(packet[i]));
            }
            if (heard.size() >= 800 && tone_share(heard.data() + heard.size() - 800, 800, kCardTone, 8000) > 0.3)
                return true;
        }
        return false;
    }

    test_support::temp_dir dir_;
    test_support::scoped_env runtime_;
    loop_thread loop_;
    std::shared_ptr<gate> opening = std::make_shared<gate>();
    std::shared_ptr<gate> stopping = std::make_shared<gate>();
    std::mutex cards_lock;
    std::vector<fake_card*> cards;
};

TEST_F(SoundCardStreamTest, TheCallSendsFromTheAnswerWhileTheCardOpens)
{
    media_test::loopback_peer far_end;
    auto stream = call_to(far_end);  // the card's open is still held
    EXPECT_FALSE(received(far_end, 1s).empty()) << "nothing was sent while the card opened";
    opening->open();
    EXPECT_TRUE(hears_the_card(far_end));
}

TEST_F(SoundCardStreamTest, ACardThatStopsIsToldTheCallGoesOnHearsItBackAndTheNextCallOpensOneAgain)
{
    opening->open();
    media_test::loopback_peer far_end;
    auto stream = call_to(far_end);
    std::atomic<int> told{0}, back{0};
    stream->on_sound_device = [&](audio_stream::sound_device_news news) {
        if (news == audio_stream::sound_device_news::stopped) ++told;
        if (news == audio_stream::sound_device_news::back) ++back;
    };
    stream->start_quality_monitor([](float) {});
    ASSERT_TRUE(hears_the_card(far_end));

    card(0)->server_ended = true;  // its stop now never returns while the test runs
    for (int i = 0; i < 100 && told == 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(told.load(), 1);
    EXPECT_GE(received(far_end, 500ms).size(), 5u) << "the call stopped sending";
    const int returns = voe::audio_hub::instance().device_returns();
    EXPECT_TRUE(hears_the_card(far_end)) << "the card that came back was not opened again in the call";
    for (int i = 0; i < 100 && back == 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(back.load(), 1) << "the card's return was not told";
    EXPECT_EQ(voe::audio_hub::instance().device_returns(), returns + 1);
    stream.reset();  // the hang-up

    media_test::loopback_peer next_far_end;
    auto next = call_to(next_far_end);
    EXPECT_TRUE(hears_the_card(next_far_end)) << "the next call did not open a card";
    EXPECT_EQ(told.load(), 1);
}

}  // namespace
