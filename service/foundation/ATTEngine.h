#pragma once
// The media code's speech-to-text engine, one for the process, built before main with nothing queued
// and nothing started. Its work belongs to the media code.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace quorvex {

struct ATTEngine {
    std::mutex audio_lock;
    std::deque<std::vector<char>> audio_queue;  // voice waiting to be recognised
    std::mutex text_lock;
    std::deque<std::string> text_queue;  // recognised texts
    std::string request_name;
    std::string server_address;
    bool started = false;
};

}  // namespace quorvex
