#pragma once
// A stand-in update server on a loopback address of its own at the update port: it answers the version
// query and the release notes with what the test sets, and keeps every request it got.

#include "desktop/browsers_dialogs/CCheckUpdate.h"
#include "desktop/foundation/loopback_http.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <vector>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace update_test {

class update_peer {
public:
    update_peer()
    {
        // Another test program may hold the port on one address: the next address is tried.
        static unsigned opened = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 13u + opened++ * 101u;
        for (unsigned attempt = 0; attempt < 50 && !server_; ++attempt) {
            const unsigned n = (seed + attempt * 7919u) % 60000u;
            host_ = "127." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250) + ".200";
            auto s = std::make_unique<test_http::server>([this](const std::string& request) { return answer(request); },
                                                         host_, CCheckUpdate::kPort);
            if (s->bound()) server_ = std::move(s);
        }
        if (!server_) throw std::runtime_error("no loopback address free for the update port");
    }

    const std::string& host() const { return host_; }
    std::vector<std::string> requests() const { return server_->requests(); }

    void set_query_answer(test_http::answer a) { std::lock_guard<std::mutex> l(m_); query_ = std::move(a); }
    void set_query_answer(const std::string& body) { set_query_answer(test_http::reply(200, body)); }
    void set_notes(const std::string& body) { std::lock_guard<std::mutex> l(m_); notes_ = test_http::reply(200, body); }
    // Holds every answer until release() (or the server stops).
    void hold() { std::lock_guard<std::mutex> l(m_); held_ = true; }
    void release()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            held_ = false;
        }
        released_.notify_all();
    }
    ~update_peer()
    {
        release();
        server_.reset();
    }

private:
    test_http::answer answer(const std::string& request)
    {
        std::unique_lock<std::mutex> l(m_);
        released_.wait_for(l, std::chrono::seconds(30), [this] { return !held_; });
        if (request.rfind(std::string("POST /") + CCheckUpdate::kQueryPath + " ", 0) == 0) return query_;
        if (request.rfind(std::string("POST /") + CCheckUpdate::kNotesPath + " ", 0) == 0) return notes_;
        return test_http::reply(404, "");
    }

    std::string host_;
    std::mutex m_;
    std::condition_variable released_;
    bool held_ = false;
    test_http::answer query_ = test_http::reply(200, "");
    test_http::answer notes_ = test_http::reply(200, "");
    std::unique_ptr<test_http::server> server_;  // last: it stops before the answers go
};

}  // namespace update_test
