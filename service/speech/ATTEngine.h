#pragma once
// The speech-to-text client. Call audio of both directions is cut into utterances (voice groups) by
// a voice-activity detector; each group travels to the speech server as G.711 A-law packets on a
// connection of its own (UDP port 50000 or TCP port 50002), and once it ends its text is asked for
// by HTTP on port 23456 and handed to the result callback with its direction.
//
// The server's address is the text of the file [ATTEngine] NetConfigFile of Config.ini names
// (default "ATTEngineNetConfig.txt" in the program folder). Without one, nothing is queued or sent.
// Every queue is bounded and gives up its oldest entries first.

#include "service/speech/BoringSocket.h"
#include "service/speech/att_engine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvex {

// An audio packet for the speech server in out (at most kMaxPacket bytes); its length, or 0 with
// error holding the refusal's text.
struct att_packet {
    static constexpr size_t kMaxPacket = 1024;
    static constexpr int32_t kMaxAudio = 10000;
    static constexpr size_t kMaxName = 100;
};
size_t build_att_packet(std::vector<char>& out, const std::string& request_name, int32_t direction, int32_t group,
                        int32_t frame, bool last, const uint8_t* audio, int32_t audio_size, std::string& error);

class ATTEngine {
public:
    static constexpr int kDirections = 2;
    static constexpr uint16_t kUdpPort = 50000;
    static constexpr uint16_t kTcpPort = 50002;
    static constexpr uint16_t kResultPort = 23456;
    static constexpr int32_t kDefaultCutTimeMs = 2000;
    static constexpr int32_t kMinCutTimeMs = 500;
    static constexpr int32_t kMaxGroupFrame = 5000;
    static constexpr size_t kMaxAudioFrames = 500;    // 5 s of 10 ms frames per direction
    static constexpr size_t kMaxSendItems = 2000;
    static constexpr size_t kMaxResultRequests = 100;
    static constexpr size_t kRecentConnections = 4;
    static constexpr int32_t kResultTimeoutMs = 10000;

    ATTEngine();
    ~ATTEngine();
    ATTEngine(const ATTEngine&) = delete;
    ATTEngine& operator=(const ATTEngine&) = delete;

    static ATTEngine& instance();

    int start();
    void stop();
    void set_request_name(const std::string& name);
    void set_state(bool agent, bool customer);
    void set_audio_transfer(int32_t transport);
    void set_cut_time(int32_t ms);
    void set_result_callback(att_result_callback callback);
    void push_audio(int direction, const int16_t* samples, int32_t count);

private:
    struct detector;
    struct frame {
        std::vector<int16_t> samples;
    };
    struct direction_state {
        std::mutex audio_lock;
        std::deque<frame> audio;
        std::unique_ptr<detector> vad;
        bool enabled = false;
        int32_t group = 0;
        int32_t frame_index = -1;
        int32_t silent_run = 0;
        int32_t last_silent = 0;
    };
    struct send_item {
        int32_t direction;
        std::vector<char> packet;
        int32_t frame_index;
    };
    struct result_request {
        int32_t direction;
        std::string key;
    };

    void detect_step(int direction);
    void send_frame(int direction, const frame& f, int32_t group, int32_t frame_index, bool last,
                    const std::string& name);
    void run_detection();
    void run_sender();
    void run_results();
    template <class F>
    void with_both_locks(F f);

    std::mutex start_lock_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::array<direction_state, kDirections> dirs_;
    std::string request_name_;  // under both audio locks
    int32_t cut_time_ms_ = kDefaultCutTimeMs;
    int32_t transport_ = 0;
    std::string server_;  // read at start, before the threads that read it; empty: nothing is queued
    uint32_t server_ip_ = 0;
    std::atomic<bool> has_server_{false};  // what the media threads read of it

    std::mutex send_lock_;
    std::deque<send_item> send_queue_;
    std::deque<std::shared_ptr<BoringSocket>> recent_;  // the sender's only
    std::array<std::shared_ptr<BoringSocket>, kDirections> current_;

    std::mutex result_lock_;
    std::deque<result_request> results_;
    att_result_callback callback_;

    std::thread detection_;
    std::thread sender_;
    std::thread poller_;
};

}  // namespace quorvex
