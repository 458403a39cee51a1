#pragma once
// A call's quality figures from what its capture session gathered, and the report's texts.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

// One SSR probe of the peer: its own rates (1/100 KB/s) and jitter sums.
struct capture_ssr_record {
    uint16_t send_rate = 0;
    uint16_t recv_rate = 0;
    int64_t jitter_sum = 0;
    int64_t jitter_count = 0;
};

// The peer's SSR probes summed as they arrive: a far end that sends them without end costs no memory.
struct capture_ssr_sums {
    int64_t count = 0;
    double jitter = 0;  // the sum of each probe's jitter sum / jitter count
    double send_rate = 0;
    double recv_rate = 0;
    void add(const capture_ssr_record& probe);
};

// A session's sums when talking ended; times in ms.
struct capture_sums {
    int64_t sent_bytes = 0;
    int64_t received_bytes = 0;
    int64_t first_send = 0;
    int64_t first_receive = 0;
    int64_t leave_talking = 0;
    int64_t total_hold = 0;
    int64_t rtt_sum = 0;
    int64_t rtt_count = 0;
    int64_t jitter_sum = 0;
    int64_t jitter_count = 0;
};

struct capture_results {
    std::string record_time_stamp;  // YYYYMMDDhhmmss
    uint32_t rtt_avg = 0;           // ms
    uint32_t jitter_avg = 0;        // ms
    double send_rate = 0;           // kbit/s
    double recv_rate = 0;
    uint32_t peer_jitter_avg = 0;
    double peer_send_rate = 0;
    double peer_recv_rate = 0;
};

// What names the call in the report.
struct capture_identity {
    std::string call_id;
    std::string user;
    std::string domain_name;
    std::string manager_id;
    int32_t packet_size = 0;
    int32_t packet_duration = 0;
};

// The figures; a rate over a duration of 0 or less is 0, never infinite or not a number.
capture_results compute_capture_results(const capture_sums& sums, const capture_ssr_sums& ssr);

// "CallId=...,ManagerId=...(kbps)": the log's readable line.
std::string capture_readable_line(const capture_identity& id, const capture_results& r);

// The insert into t_net_info: column names, "|||", values. Texts are kept to letters, digits, a few
// marks and UTF-8 characters (others become '_') and quoted with inner quotes doubled; numbers that
// are not finite are written as 0.
std::string capture_statement(const capture_identity& id, const capture_results& r);

}  // namespace quorvex
