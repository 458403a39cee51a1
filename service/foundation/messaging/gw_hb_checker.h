#pragma once
// Whether a media gateway's LAN address answers from this PC. Each gateway is probed once, on a
// thread of its own, with heart beats sent as plain UDP datagrams to the LAN address; the outcome
// is kept per WAN address until it is forgotten.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace quorvex {

// How a probe paces itself: one receive per round, a heart beat at the start of every
// send_every rounds, and no answer after the last round.
struct gw_probe_timing {
    std::chrono::milliseconds round{50};
    int rounds = 40;
    int send_every = 10;
};

// A datagram that answers a heart beat: exactly 12 bytes whose bytes 4 to 7 (little-endian) hold
// the heart-beat response type.
bool is_heart_beat_response(const char* data, size_t size);

class gw_hb_checker : public std::enable_shared_from_this<gw_hb_checker> {
public:
    // The process-wide checker, created on first use.
    static std::shared_ptr<gw_hb_checker> instance();
    // A checker of its own, pacing its probes as given.
    static std::shared_ptr<gw_hb_checker> create(gw_probe_timing timing);

    // true when a result is recorded for wan_ip; otherwise starts a probe of lan_ip and port
    // (both network order), unless one of that gateway is still running, and returns false.
    bool check(uint32_t wan_ip, uint32_t lan_ip, uint16_t port);
    void get_result(uint32_t wan_ip, bool& has_result, bool& answered) const;
    // Calls done (has_result, answered) once the probe of wan_ip ends: on the probe's thread, or at
    // once on this one when a result is already recorded or no probe runs. A probe that could not
    // open its socket ends with no result.
    using probe_done = std::function<void(bool has_result, bool answered)>;
    void when_done(uint32_t wan_ip, probe_done done);
    // The recorded LAN address, answered or not; 0 without a record.
    uint32_t get_lan_ip(uint32_t wan_ip) const;
    void erase(uint32_t wan_ip);
    void clear();

private:
    struct probe_result {
        bool answered;
        uint32_t lan_ip;
    };

    explicit gw_hb_checker(gw_probe_timing timing);

    void probe(const std::string& heart_beat, uint32_t wan_ip, uint32_t lan_ip, uint16_t port);
    // Records the end of a probe and tells those waiting for it.
    void finish(uint32_t wan_ip, const probe_result* result);

    const gw_probe_timing timing_;
    mutable std::mutex lock_;
    std::map<uint32_t, probe_result> results_;  // by WAN address
    std::set<uint32_t> probing_;                // WAN addresses whose probe runs
    std::multimap<uint32_t, probe_done> waiting_;  // by WAN address, while its probe runs
};

}  // namespace quorvex
