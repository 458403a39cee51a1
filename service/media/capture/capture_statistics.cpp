/*
 * Turns the sums of a finished call into averages and rates, then writes them as a readable line
 * and as a column and value list. Probes of the far end are first added up in capture_ssr_sums,
 * and compute_capture_results divides those sums and the session's own. Both text functions take
 * the same results, so the caller fills in record_time_stamp between computing and writing.
 */
#include "service/media/capture/capture_statistics.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace quorvex {
namespace {

constexpr double kProbeRateScale = 8.0 / 100 * 124 * 0.015625;  // 1/100 KB/s of 124-byte packets to kbit/s
constexpr const char* kTextMarks = " @._:-#+/()'";

double rate(int64_t bytes, int64_t duration_ms)
{
    if (duration_ms <= 0) return 0;
    // Bits per millisecond equal kbit/s: 60000 bytes over 60000 ms give 8.
    const double r = double(bytes) * 8 / double(duration_ms);
    return std::isfinite(r) ? r : 0;
}

double adjust_peer_send(double r)
{
    if (r < 0.01) return 0;
    if (r < 6.4) return r + 0.13;
    return r;
}

// The limits are tested in rising order, so the first match decides: 6.35 gets 0.15 and becomes
// 6.5, while 6.5 itself stays as it is.
double adjust_peer_recv(double r)
{
    if (r < 0.01) return 0;
    if (r < 6.3) return r + 0.24;
    if (r < 6.4) return r + 0.15;
    if (r < 6.5) return r + 0.11;
    return r;
}

size_t utf8_length(const std::string& s, size_t at)
{
    const unsigned char c = static_cast<unsigned char>(s[at]);
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A character cut off by the end of the text gives 0, which also keeps the loop below inside
    // the string.
    if (n == 0 || at + n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
    return n;
}

std::string sql_text(const std::string& value)
{
    std::string out = "'";
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const size_t n = utf8_length(value, i);
            // A byte that starts no valid character becomes one '_', and the scan resumes at the
            // very next byte.
            out += n ? value.substr(i, n) : "_";
            i += n ? n : 1;
            continue;
        }
        // The quote has to be tested first: kTextMarks contains it too, and the branch below would
        // let it out undoubled, ending the SQL text early. O'Neil;x becomes 'O''Neil_x'.
        if (c == '\'') out += "''";
        else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(kTextMarks, c)) out += c;
        else out += '_';
        ++i;
    }
    return out + "'";
}

std::string number(double value)
{
    std::ostringstream s;
    // The stream's default precision gives at most six significant digits.
    s << (std::isfinite(value) ? value : 0.0);
    return s.str();
}

}  // namespace

void capture_ssr_sums::add(const capture_ssr_record& probe)
{
    ++count;
    // A probe without jitter samples adds nothing here but still counts in the mean: sums of 300
    // over 10 and 0 over 0 average to 15.
    if (probe.jitter_count != 0) jitter += double(probe.jitter_sum) / double(probe.jitter_count);
    send_rate += probe.send_rate;
    recv_rate += probe.recv_rate;
}

capture_results compute_capture_results(const capture_sums& s, const capture_ssr_sums& ssr)
{
    capture_results r;
    // The jitter figure is the root of the mean, cut to a whole number: a sum of 900 over 4
    // samples gives 225, then 15.
    if (s.jitter_count != 0)
        r.jitter_avg = static_cast<uint32_t>(std::sqrt(float(s.jitter_sum) / float(s.jitter_count)));
    // A negative sum is left at 0, since converting a negative float to an unsigned integer is
    // undefined.
    if (s.rtt_count != 0 && s.rtt_sum > 0) r.rtt_avg = static_cast<uint32_t>(float(s.rtt_sum) / float(s.rtt_count));
    // Each direction is timed from its own first packet to the end of talking, less the time on
    // hold. A first send at 1000, an end at 71000 and 10000 on hold leave 60000 ms.
    r.send_rate = rate(s.sent_bytes, s.leave_talking - s.first_send - s.total_hold);
    r.recv_rate = rate(s.received_bytes, s.leave_talking - s.first_receive - s.total_hold);
    if (ssr.count != 0) {
        const double n = double(ssr.count);
        const double average_jitter = ssr.jitter / n;
        r.peer_jitter_avg = average_jitter > 0 && std::isfinite(average_jitter) ? static_cast<uint32_t>(average_jitter) : 0;
        // The mean is scaled before it is adjusted, because the limits are in kbit/s: a mean of 40
        // scales to 6.2, which becomes 6.33 as a send rate and 6.44 as a receive rate.
        r.peer_send_rate = adjust_peer_send(ssr.send_rate / n * kProbeRateScale);
        r.peer_recv_rate = adjust_peer_recv(ssr.recv_rate / n * kProbeRateScale);
    }
    return r;
}

std::string capture_readable_line(const capture_identity& id, const capture_results& r)
{
    std::ostringstream s;
    s << "CallId=" << id.call_id << ",ManagerId=" << id.manager_id << ",UserName=" << id.user
      << ",DomainName=" << id.domain_name << ",PacketSize=" << id.packet_size
      << "(B),PacketDuration=" << id.packet_duration << "(ms),RecordTimeStamp=" << r.record_time_stamp
      << ",MasterRTTAvg=" << r.rtt_avg << "(ms),MasterJitterAvg=" << r.jitter_avg
      << "(ms),MasterSendRate=" << number(r.send_rate) << "(kbps),MasterRecvRate=" << number(r.recv_rate)
      << "(kbps),SlaveJitterAvg=" << r.peer_jitter_avg << "(ms),SlaveSendRate=" << number(r.peer_send_rate)
      << "(kbps),SlaveRecvRate=" << number(r.peer_recv_rate) << "(kbps)";
    return s.str();
}

std::string capture_statement(const capture_identity& id, const capture_results& r)
{
    // The stamp goes into the values without quotes, so just its digits are kept, and an empty one
    // is written as 0 to keep its place in the list.
    std::string stamp;
    for (char c : r.record_time_stamp)
        if (std::isdigit(static_cast<unsigned char>(c))) stamp += c;
    std::ostringstream s;
    // The values below must stay in the order of these names, as position alone ties them
    // together; corp_name takes domain_name.
    s << "call_id,manager_id,corp_name,user_name,pack_bytes,pack_time,record_timestamp,round_trip_time_avg,"
         "client_jitter_avg,client_send_bitrate,client_recv_bitrate,gw_jitter_avg,gw_send_bitrate,gw_recv_bitrate"
      << "|||" << sql_text(id.call_id) << ',' << sql_text(id.manager_id) << ',' << sql_text(id.domain_name) << ','
      << sql_text(id.user) << ',' << id.packet_size << ',' << id.packet_duration << ',' << (stamp.empty() ? "0" : stamp)
      << ',' << r.rtt_avg << ',' << r.jitter_avg << ',' << number(r.send_rate) << ',' << number(r.recv_rate) << ','
      << r.peer_jitter_avg << ',' << number(r.peer_send_rate) << ',' << number(r.peer_recv_rate);
    return s.str();
}

}  // namespace quorvex
