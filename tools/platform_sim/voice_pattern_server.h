#pragma once
// The voice-pattern server: answers the agent's script-list request
// ("/hs/getvoiceinfo.php?agentid=..&sign=..") on port 12340, and on the fallback port 12355, with the
// list in Base64: a base address, "|", and entries "id,path" separated by ";". It serves the listed
// MP3 files itself, under the base address "http://<address>:12340/scripts/".

#include "tools/platform_sim/http_listener.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform_sim {

class voice_pattern_server {
public:
    static constexpr uint16_t kListPort = 12340;
    static constexpr uint16_t kFallbackListPort = 12355;

    // Throws std::runtime_error when the address cannot be bound.
    explicit voice_pattern_server(const std::string& address);
    voice_pattern_server(const voice_pattern_server&) = delete;
    voice_pattern_server& operator=(const voice_pattern_server&) = delete;

    std::string base_address() const;  // "http://<address>:12340/scripts/"
    // The decoded list as the server sends it; the base address is the caller's to put first. An
    // empty text gives an empty reply.
    void set_list(const std::string& text);
    // Which of the two list ports answers with the list (0 neither); the other replies with nothing.
    void answer_list_on(uint16_t port);
    // A file under the base address; its path as it reads before percent-encoding.
    void set_file(const std::string& path, std::string bytes);

    // The request targets that reached each port, in order of arrival.
    std::vector<std::string> requests(uint16_t port) const;

private:
    http_answer answer(uint16_t port, const std::string& target);

    const std::string address_;
    mutable std::mutex lock_;
    std::string list_;
    uint16_t list_port_ = kListPort;
    std::map<std::string, std::string> files_;
    std::map<uint16_t, std::vector<std::string>> requests_;
    std::vector<std::unique_ptr<http_listener>> listeners_;  // last: their threads use the members above
};

}  // namespace platform_sim
