#pragma once
// A small IM service on loopback: signs clients in with the signature its owner issued for their
// identifier, carries one-to-one messages (texts, faces, pictures), keeps each pair's history and
// holds the pictures its owner serves over HTTP.

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tim {

struct relay_settings {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: one of the system's choice
    uint32_t app_id = 1400000001;
    std::string account_type = "8001";
    std::string picture_base;  // "http://host:port" under which the owner serves picture()
};

class im_relay {
public:
    explicit im_relay(relay_settings settings);  // throws std::runtime_error when it cannot listen
    ~im_relay();
    im_relay(const im_relay&) = delete;
    im_relay& operator=(const im_relay&) = delete;

    uint16_t port() const { return port_; }
    void set_picture_base(const std::string& base);

    // A fresh signature for the identifier; the earlier one no longer signs in.
    std::string issue_signature(const std::string& identifier);
    // A message from `from` to `to` as if `from` had sent it (for scripts and tests); elements as
    // the wire carries them: {"type":1,"text"}, {"type":6,"index"}, {"type":2,"name","data" (hex)}.
    void inject(const std::string& from, const std::string& to, const Json::Value& elements);
    // The bytes of a stored picture by the path of its address ("/pic/N/NAME").
    std::optional<std::string> picture(const std::string& path) const;
    // Messages carried so far (texts and face indexes, for scripts and tests).
    std::vector<Json::Value> carried() const;
    bool online(const std::string& identifier) const;

private:
    // An element of a message as a client sent it, its fields read with their types checked.
    struct sent_element {
        int type = 0;
        std::string text;
        int index = 0;
        std::string name;
        std::string data;  // hex
    };

    // Nothing when an element is not an object or has a field of the wrong type.
    static std::optional<std::vector<sent_element>> read_elements(const Json::Value* list);
    void run();
    // False for a malformed request: the client is closed.
    bool serve(int socket, const Json::Value& request);
    Json::Value store(const std::string& from, const std::string& to, const std::vector<sent_element>& elements);
    void deliver(const Json::Value& message);
    Json::Value history(const std::string& a, const std::string& b, int count, int64_t before) const;

    relay_settings settings_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::mutex send_mutex_;  // one frame at a time on each socket
    std::map<std::string, std::string> signatures_;          // by identifier
    std::map<int, std::string> clients_;                      // identifier by socket (empty: not signed in)
    std::map<std::pair<std::string, std::string>, std::vector<Json::Value>> histories_;  // by sorted pair
    std::map<std::string, std::string> pictures_;            // bytes by path
    std::vector<Json::Value> carried_;
    int64_t next_id_ = 1;
    std::thread thread_;  // last: it stops before the state goes
};

}  // namespace tim
