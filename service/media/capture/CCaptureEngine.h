#pragma once
// The call-quality capture of the calls of one stream: it counts the media packets the transport
// reports, sends SR probes into the call's flow, takes the peer's RR and SSR probes, turns them into
// round-trip and jitter sums on its own worker threads, and when talking ends reports the figures to
// the data-collection server over its own reliable-UDP socket (the base class).

#include "service/foundation/public/CreditUDP.h"
#include "service/media/capture/CCaptureSession.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex {

struct capture_timing {
    int first_sr_min_ms = 2500;
    int sr_min_ms = 5000;
    int64_t min_report_age_ms = 10000;  // calls captured for less are not reported
    int report_sends = 10;
};

class CCaptureEngine : public CCreditUDP {
public:
    using clock = std::function<int64_t()>;  // ms

    explicit CCaptureEngine(capture_timing timing = {}, clock now = nullptr);
    ~CCaptureEngine() override;

    // Opens the capture log and the report socket and starts the workers; true when all of them came up.
    bool start();
    void stop();

    // Addresses in network order; returns the session's key.
    int32_t create_session(const capture_identity& id, uint32_t report_ip, uint16_t report_port,
                           CCaptureSession::packet_sink sink);

    // From the media transport's threads; unknown keys are ignored.
    void on_rtp_sent(int32_t key);
    void on_rtp_received(int32_t key);
    void on_rr_received(int32_t key, const char* packet);  // 32 bytes
    void on_ssr_received(const char* packet, int length);
    void set_hold(int32_t key, bool held);

    // Talking ended: drains what is queued, computes the figures and sends the report.
    void leave_talking(int32_t key);

    void compute_statistics(CCaptureSession& session);
    // True when there is no session or the socket took the report; false for a call under 10 s or a refusal.
    bool send_report(CCaptureSession* session);

    // The figures of a session whose talking ended; false for an unknown key.
    bool results(int32_t key, capture_results& out) const;

private:
    using session_ptr = std::shared_ptr<CCaptureSession>;

    session_ptr find_session_and_purge(int32_t key);
    std::vector<std::pair<int32_t, session_ptr>> sessions() const;
    void rr_worker();
    void rtp_worker();
    void sr_timer();
    void drain_rr(int32_t key, CCaptureSession& session);
    void drain_rtp(int32_t key, CCaptureSession& session);
    void on_sr_due(CCaptureSession& session);
    void arm_sr(CCaptureSession& session);  // under timer_mutex_
    void wake(bool& signal);

    const capture_timing timing_;
    const clock now_;

    mutable std::mutex session_mutex_;
    std::map<int32_t, session_ptr> sessions_;
    int32_t next_key_ = 1;

    std::mutex rr_mutex_;
    std::map<int32_t, std::vector<capture_rr_record>> rr_records_;
    std::mutex rtp_mutex_;
    std::map<int32_t, bool> rtp_sessions_;

    std::mutex ssr_mutex_;
    capture_ssr_sums ssr_sums_;
    int64_t leave_talking_time_ = 0;

    // Wake-ups belong to this engine: engines of other calls never take them.
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool rr_signal_ = false;   // under wake_mutex_
    bool rtp_signal_ = false;  // under wake_mutex_
    bool running_ = false;     // under wake_mutex_

    std::mutex timer_mutex_;  // the sessions' SR deadlines
    std::condition_variable timer_cv_;

    // Serialises the draining of a session between the workers and leave_talking.
    std::mutex drain_mutex_;

    bool socket_open_ = false;
    std::thread rr_thread_;
    std::thread rtp_thread_;
    std::thread timer_thread_;
};

}  // namespace quorvex
