#include "service/speech/ATTEngine.h"

#include "platform/test_support.h"
#include "tools/platform_sim/speech_server.h"
#include "support/thread_count.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform_sim::speech_server;
using quorvex::ATTEngine;

bool eventually(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The speech ports are fixed: a loopback address of this program's own, moved on when taken.
std::unique_ptr<speech_server> open_server(std::string& address)
{
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        const unsigned block = (static_cast<unsigned>(::getpid()) * 13u + attempt * 977u) % 60000u;
        address = "127." + std::to_string(1 + block / 250) + "." + std::to_string(1 + block % 250) + ".201";
        try {
            return std::make_unique<speech_server>(address, "good morning");
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("no free loopback address");
}

// A data folder whose Config.ini names the speech server's address file.
struct engine_setup {
    test_support::temp_dir documents;
    test_support::scoped_env env{"ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str()};

    explicit engine_setup(const std::string& address)
    {
        const std::string data = documents.path() + "/Orvantel";
        std::filesystem::create_directories(data);
        test_support::write_file(data + "/net.txt", address);
        test_support::write_file(data + "/Config.ini", "[ATTEngine]\nNetConfigFile=" + data + "/net.txt\n");
    }
};

constexpr double kPi = 3.14159265358979323846;

// 200 ms of a tone, then 600 ms of silence: one voice group that ends by the cut time.
void speak(ATTEngine& engine, int direction)
{
    std::vector<int16_t> frame(160);
    for (int f = 0; f < 80; ++f) {
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = f < 20 ? static_cast<int16_t>(8000 * std::sin(2 * kPi * 440 * (f * 160 + i) / 8000.0)) : 0;
        engine.push_audio(direction, frame.data(), static_cast<int32_t>(frame.size()));
    }
}

// The engine's threads run only while a direction is switched on: a login's start makes none, and
// switching both directions off lets them end, as after a logout.
TEST(AttEngine, ThreadsRunOnlyWhileADirectionIsOn)
{
    std::string address;
    const auto server = open_server(address);
    engine_setup setup(address);
    ATTEngine engine;
    const size_t idle = thread_count();

    ASSERT_EQ(engine.start(), 1);
    engine.set_state(false, false);
    EXPECT_EQ(thread_count(), idle);

    const struct {
        bool agent;
        bool customer;
    } on[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : on) {
        engine.set_state(c.agent, c.customer);
        EXPECT_EQ(thread_count(), idle + 3);
        engine.set_state(false, false);
        EXPECT_TRUE(eventually([&] { return thread_count() == idle; })) << thread_count() - idle << " left";
    }
    // Switched on again at once, the threads still winding down take up their work: none is added.
    engine.set_state(true, false);
    engine.set_state(false, false);
    engine.set_state(true, false);
    EXPECT_EQ(thread_count(), idle + 3);
    engine.stop();
    EXPECT_EQ(thread_count(), idle);
}

// Without a server address nothing could be sent: switching on starts nothing.
TEST(AttEngine, NoServerNoThreads)
{
    engine_setup setup("");
    ATTEngine engine;
    const size_t idle = thread_count();
    ASSERT_EQ(engine.start(), 1);
    engine.set_state(true, true);
    EXPECT_EQ(thread_count(), idle);
}

// Audio wakes the threads: a group reaches the server and its text the callback. Switched off right
// after, the engine still finishes the group it has, then its threads and connections end.
TEST(AttEngine, AudioWakesTheWorkersAndQueuedWorkFinishesAfterSwitchingOff)
{
    std::string address;
    const auto server = open_server(address);
    engine_setup setup(address);
    ATTEngine engine;
    const size_t idle = thread_count();
    std::mutex lock;
    std::vector<std::string> texts;
    engine.set_result_callback([&](int32_t direction, const std::string& text) {
        const std::lock_guard<std::mutex> held(lock);
        texts.push_back(std::to_string(direction) + ":" + text);
    });
    ASSERT_EQ(engine.start(), 1);
    engine.set_request_name("7001@acme");
    engine.set_cut_time(500);
    engine.set_state(false, true);
    speak(engine, 1);
    engine.set_state(false, false);

    EXPECT_TRUE(eventually([&] {
        const std::lock_guard<std::mutex> held(lock);
        return !texts.empty();
    }));
    EXPECT_TRUE(eventually([&] { return thread_count() == idle; })) << thread_count() - idle << " left";
    EXPECT_EQ(server->finished_groups(), std::set<std::string>{"7001@acme,1,1"});
    const std::lock_guard<std::mutex> held(lock);
    EXPECT_EQ(texts, std::vector<std::string>{"1:good morning"});
}

}  // namespace

// Audio pushed from a media thread while the engine starts and stops again: what the media thread
// reads of the engine's settings is never written under it (the thread sanitizer build shows it).
TEST(AttEngine, AudioWhileTheEngineRestarts)
{
    quorvex::ATTEngine engine;
    std::atomic<bool> done{false};
    std::thread media([&] {
        const std::vector<int16_t> frame(80, 100);
        while (!done) {
            engine.push_audio(0, frame.data(), static_cast<int32_t>(frame.size()));
            engine.push_audio(1, nullptr, 0);  // an empty frame takes no lock of the engine's
        }
    });
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(engine.start(), 1);
        engine.stop();
    }
    done = true;
    media.join();
}
