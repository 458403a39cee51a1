/*
 * Measures the quality of running calls and reports their figures when talking ends, unless the
 * call was too short. Transport threads bump counters and queue records; two workers, woken
 * through flags under one mutex, turn queued RR records and RTP arrival times into round-trip and
 * jitter sums, while a third thread sends SR probes at deadlines kept in the sessions. Ending a
 * call drains its queues, computes the results and sends one statement over the engine's socket.
 * Sessions are shared pointers in a map, and an ended one is erased by a later lookup or by
 * stop().
 */
#include "service/media/capture/CCaptureEngine.h"

#include "service/foundation/startup_objects.h"
#include "service/media/capture/capture_log.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/chat_messages.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace quorvex {
namespace {

constexpr int kSocketBuffer = 1024;
constexpr int kRrSize = 32;
constexpr int kSsrSize = 24;
constexpr int kRrSendTimeAt = 8;
constexpr int kRrDelayAt = 24;
constexpr int64_t kLoggedSsrProbes = 1000;  // a peer probes every few seconds: an hour's worth is logged
constexpr int kExpectedIntervalMs = 60;  // the 60 ms packets of the default G.729 span
constexpr const char* kReportTable = "t_net_info";
constexpr const char* kLogName = "LibCapture";

int64_t le64(const char* p)
{
    uint64_t v = 0;
    // The last byte is the most significant: 0x10 0x27 followed by six zero bytes gives 10000. The
    // cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over the higher
    // ones.
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return static_cast<int64_t>(v);
}

uint16_t le16(const char* p) { return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8); }

// The round trip on the low 32 bits of the times, as the peer's clock is not ours.
int32_t capture_compute_rtt(int64_t sr_send, int64_t peer_delay, int64_t rr_arrival)
{
    // An SR sent at 1000, kept 30 ms by the peer and answered by an RR arriving at 1100 gives 1100
    // - 1000 - 30 = 70 ms.
    return static_cast<int32_t>(static_cast<uint32_t>(rr_arrival - sr_send - peer_delay));
}

template <class... T>
std::string text(const char* format, T... values)
{
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

}  // namespace

CCaptureEngine::CCaptureEngine(capture_timing timing, clock now)
    : timing_(timing), now_(now ? std::move(now) : clock(capture_now_ms))
{
}

CCaptureEngine::~CCaptureEngine() { stop(); }

bool CCaptureEngine::start()
{
    // The log is opened first because the steps below write to it. The threads are started even if
    // the socket did not open, so capturing goes on and the return value tells only about the
    // socket.
    rtcp_log_open(g_rtcp_log_dir, kLogName);
    rtcp_log_write("*************************  START   **************************");
    socket_open_ = open(0, kSocketBuffer, kSocketBuffer, false, true, "0.0.0.0");
    rtcp_log_write(text(socket_open_ ? "init SendSqlSocket(CaptureNetInfo) succ. port=%d"
                                     : "init SendSqlSocket(CaptureNetInfo) failed. port=%d",
                        socket_open_ ? local_port() : 0));
    {
        const std::lock_guard<std::mutex> hold(wake_mutex_);
        // Set before the threads exist: each of them leaves its loop as soon as it finds this
        // false.
        running_ = true;
    }
    rr_thread_ = std::thread([this] { rr_worker(); });
    rtcp_log_write("create deal rtcp rr event succ.");
    rtcp_log_write("create deal rtcp rr thread succ.");
    rtp_thread_ = std::thread([this] { rtp_worker(); });
    rtcp_log_write("create deal rtp event succ.");
    rtcp_log_write("create deal rtp thread succ.");
    timer_thread_ = std::thread([this] { sr_timer(); });
    rtcp_log_write("处理线程启动");
    return socket_open_;
}

void CCaptureEngine::stop()
{
    {
        const std::lock_guard<std::mutex> hold(wake_mutex_);
        // Makes a stop before start, or a second one such as the destructor's, return at once: by
        // then the flag is false and the thread has been joined or was never created.
        if (!running_ && !rr_thread_.joinable()) return;
        running_ = false;
    }
    wake_cv_.notify_all();
    // The timer thread reads running_ while it holds timer_mutex_: taking that lock after the write,
    // never around it, keeps one lock order and still cannot miss the timer's wait.
    { const std::lock_guard<std::mutex> timers(timer_mutex_); }
    timer_cv_.notify_all();
    for (std::thread* t : {&rr_thread_, &rtp_thread_, &timer_thread_})
        if (t->joinable()) t->join();

    if (!rr_records_.empty()) rtcp_log_write("退出采集，删除剩余Recv_RR_Map中元素");
    rr_records_.clear();
    if (!rtp_sessions_.empty()) rtcp_log_write("退出采集，删除剩余Recv_Rtp_Map中元素");
    rtp_sessions_.clear();
    {
        const std::lock_guard<std::mutex> hold(session_mutex_);
        for (size_t i = 0; i < sessions_.size(); ++i) rtcp_log_write("退出采集，删除剩余Session_Map中元素");
        sessions_.clear();
    }
    rtcp_log_close();
    close();
}

int32_t CCaptureEngine::create_session(const capture_identity& id, uint32_t report_ip, uint16_t report_port,
                                       CCaptureSession::packet_sink sink)
{
    rtcp_log_write(text("PacetSize=%d,PacketDuration=%d,CallId=%s,User=%s,DomainName=%s,ManagerId=%s", id.packet_size,
                        id.packet_duration, id.call_id.c_str(), id.user.c_str(), id.domain_name.c_str(),
                        id.manager_id.c_str()));
    auto session = std::make_shared<CCaptureSession>(id, report_ip, report_port, std::move(sink), now_());
    session->init_bandwidth();
    rtcp_log_write("Create Session Succ.");
    int32_t key = 0;
    {
        // From here the timer thread can see the session but skips it, as next_sr_due stays 0
        // until arm_sr below. Keys count up from 1 and are not reused within an engine.
        const std::lock_guard<std::mutex> hold(session_mutex_);
        key = next_key_++;
        sessions_[key] = session;
    }
    rtcp_log_write(text("session插入map表,key=%d", key));
    {
        const std::lock_guard<std::mutex> hold(timer_mutex_);
        arm_sr(*session);
    }
    timer_cv_.notify_all();
    rtcp_log_write("创建发送SR的定时器成功");
    {
        const std::lock_guard<std::mutex> hold(rr_mutex_);
        rr_records_[key];
    }
    const std::lock_guard<std::mutex> hold(rtp_mutex_);
    rtp_sessions_[key] = true;
    return key;
}

CCaptureEngine::session_ptr CCaptureEngine::find_session_and_purge(int32_t key)
{
    const std::lock_guard<std::mutex> hold(session_mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const CCaptureSession& s = *it->second;
        // All four flags must be set, so a session that is still draining, reporting or armed
        // stays in the map. An ended one remains readable through results() until the next lookup
        // of any key; a second leave_talking for the same key therefore finds nothing.
        if (s.rr_done && s.rtp_done && s.report_sent && s.timer_stopped) {
            rtcp_log_write(text("删除Map项,SessionKey=%d", it->first));
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    const auto found = sessions_.find(key);
    return found == sessions_.end() ? nullptr : found->second;
}

std::vector<std::pair<int32_t, CCaptureEngine::session_ptr>> CCaptureEngine::sessions() const
{
    const std::lock_guard<std::mutex> hold(session_mutex_);
    // The copied shared pointers let the workers and the timer walk the sessions without
    // session_mutex_, and keep a session alive if it is erased meanwhile.
    return {sessions_.begin(), sessions_.end()};
}

void CCaptureEngine::wake(bool& signal)
{
    {
        // Writing the flag under the mutex means a worker cannot miss it between testing its
        // condition and going to sleep. Both workers wait on the same condition variable, so all
        // are notified and one whose flag is unset sleeps again.
        const std::lock_guard<std::mutex> hold(wake_mutex_);
        signal = true;
    }
    wake_cv_.notify_all();
}

void CCaptureEngine::on_rtp_sent(int32_t key)
{
    const session_ptr s = find_session_and_purge(key);
    if (!s || s->held) return;
    if (s->first_send_pending.exchange(false)) s->first_send = now_();
    s->sent_bytes += CCaptureSession::kCountedPacketBytes;
}

void CCaptureEngine::on_rtp_received(int32_t key)
{
    const session_ptr s = find_session_and_purge(key);
    if (!s || s->held) return;
    const int64_t arrival = now_();
    if (s->first_receive_pending.exchange(false)) s->first_receive = arrival;
    s->received_bytes += CCaptureSession::kCountedPacketBytes;
    s->push_arrival(arrival);
    wake(rtp_signal_);
}

void CCaptureEngine::on_rr_received(int32_t key, const char* packet)
{
    if (!packet) return;
    const capture_rr_record record{le64(packet + kRrSendTimeAt), now_(), le64(packet + kRrDelayAt)};
    {
        const std::lock_guard<std::mutex> hold(rr_mutex_);
        const auto found = rr_records_.find(key);
        if (found == rr_records_.end()) return;
        found->second.push_back(record);
    }
    wake(rr_signal_);
    rtcp_log_write(text("SessionKey=%d的Session，接收到RR,时间:%lld,插入RecvRRMap的相关List中", key,
                        static_cast<long long>(record.rr_arrival)));
}

void CCaptureEngine::on_ssr_received(const char* packet, int length)
{
    if (!packet || length != kSsrSize) return;
    const capture_ssr_record r{le16(packet + 2), le16(packet + 4), le64(packet + 8), le64(packet + 16)};
    {
        const std::lock_guard<std::mutex> hold(ssr_mutex_);
        ssr_sums_.add(r);
        if (ssr_sums_.count > kLoggedSsrProbes) return;
    }
    rtcp_log_write(text("收到SSR，Slave端jitter加权为:%lld,总数为:%lld,发送码率:%f(KBps),接收码率:%f(KBps)",
                        static_cast<long long>(r.jitter_sum), static_cast<long long>(r.jitter_count),
                        r.send_rate / 100.0, r.recv_rate / 100.0));
}

void CCaptureEngine::set_hold(int32_t key, bool held)
{
    const session_ptr s = find_session_and_purge(key);
    if (!s) return;
    if (held) {
        // Arrivals before the hold still count; none after it is queued.
        const std::lock_guard<std::mutex> drain(drain_mutex_);
        drain_rtp(key, *s);
    }
    {
        const std::lock_guard<std::mutex> hold(s->hold_mutex);
        // Repeating the same state changes no times: a second hold keeps the first hold_start. A
        // hold from 5000 to 8000 adds 3000 to total_hold.
        if (held && !s->held) {
            s->hold_start = now_();
        } else if (!held && s->held) {
            s->total_hold += now_() - s->hold_start;
        }
        s->held = held;
    }
    if (held) {
        // Removes arrivals that slipped in between the drain above and the setting of held.
        s->clear_arrivals();
        const std::lock_guard<std::mutex> hold(s->jitter_mutex);
        s->last_arrival = -1;  // no interval spans a hold
    }
    rtcp_log_write(text("SessionKey=%d的Session，设置是否保持：%d", key, held ? 1 : 0));
}

void CCaptureEngine::drain_rr(int32_t key, CCaptureSession& s)
{
    std::vector<capture_rr_record> records;
    {
        const std::lock_guard<std::mutex> hold(rr_mutex_);
        const auto found = rr_records_.find(key);
        if (found == rr_records_.end()) return;
        // Taking the whole list by swap keeps rr_mutex_ only briefly, so the transport can queue
        // new records while these are worked through; those wait for the next drain.
        records.swap(found->second);
    }
    for (const capture_rr_record& r : records) {
        const int32_t rtt = capture_compute_rtt(r.sr_send, r.peer_delay, r.rr_arrival);
        rtcp_log_write(text("rtt,srsend=%lld,srdelay=%lld,rrrecv=%lld,rtt=%d", static_cast<long long>(r.sr_send),
                            static_cast<long long>(r.peer_delay), static_cast<long long>(r.rr_arrival), rtt));
        const std::lock_guard<std::mutex> hold(s.rtt_mutex);
        s.rtt_sum += rtt;
        ++s.rtt_count;
    }
}

void CCaptureEngine::drain_rtp(int32_t key, CCaptureSession& s)
{
    const std::vector<int64_t> times = s.take_arrivals();
    const std::lock_guard<std::mutex> hold(s.jitter_mutex);
    for (const int64_t t : times) {
        // The first arrival, or the first after a hold, only sets the starting point. After that
        // each deviation from 60 ms is squared: arrivals at 1000 and 1075 give d = 75, x = 15 and
        // add 225; 1040 instead of 1075 gives x = 20 and adds 400.
        if (s.last_arrival >= 0) {
            const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(t - s.last_arrival));
            const int32_t x = d > kExpectedIntervalMs ? d - kExpectedIntervalMs : kExpectedIntervalMs - d;
            // Multiplied as float because an int product would overflow once x exceeds 46340;
            // above 4096 the square may be rounded.
            s.jitter_sum += static_cast<int64_t>(float(x) * float(x));
            ++s.jitter_count;
            rtcp_log_write(text("SessionKey=%d的RecvRtp list,接收的连续两个Rtp的间隔为:%d[abs(%d)]", key, d, x));
        }
        s.last_arrival = t;
    }
}

// Every wake drains every queued record of every session.
void CCaptureEngine::rr_worker()
{
    std::unique_lock<std::mutex> lock(wake_mutex_);
    while (running_) {
        wake_cv_.wait(lock, [this] { return rr_signal_ || !running_; });
        // Cleared before the drain, not after: a record queued while the sessions are being walked
        // sets it again and brings another pass.
        rr_signal_ = false;
        lock.unlock();
        for (const auto& [key, s] : sessions()) {
            // Testing talking and draining under one lock keeps this from overlapping
            // leave_talking, which clears talking under the same lock after its own last drain.
            const std::lock_guard<std::mutex> drain(drain_mutex_);
            if (s->talking) drain_rr(key, *s);
        }
        lock.lock();
    }
}

void CCaptureEngine::rtp_worker()
{
    std::unique_lock<std::mutex> lock(wake_mutex_);
    while (running_) {
        wake_cv_.wait(lock, [this] { return rtp_signal_ || !running_; });
        rtp_signal_ = false;
        lock.unlock();
        for (const auto& [key, s] : sessions()) {
            // Taking the arrivals and summing them use different locks; drain_mutex_ around both
            // keeps two batches of one session from being chained out of order.
            const std::lock_guard<std::mutex> drain(drain_mutex_);
            if (s->talking) drain_rtp(key, *s);
        }
        lock.lock();
    }
}

void CCaptureEngine::arm_sr(CCaptureSession& s)
{
    // Deadlines use the real clock instead of now_, because the timer thread sleeps in real time;
    // a clock passed to the constructor does not move them.
    s.next_sr_due = capture_now_ms() + s.next_sr_interval(timing_.first_sr_min_ms, timing_.sr_min_ms);
    s.timer_stopped = false;
    rtcp_log_write("create sr timer succ.");
}

void CCaptureEngine::sr_timer()
{
    std::unique_lock<std::mutex> lock(timer_mutex_);
    for (;;) {
        {
            const std::lock_guard<std::mutex> hold(wake_mutex_);
            if (!running_) return;
        }
        int64_t earliest = 0;
        std::vector<session_ptr> due;
        const int64_t now = capture_now_ms();
        for (const auto& [key, s] : sessions()) {
            if (s->next_sr_due == 0) continue;
            if (s->next_sr_due <= now) due.push_back(s);
            else if (earliest == 0 || s->next_sr_due < earliest) earliest = s->next_sr_due;
        }
        if (!due.empty()) {
            // The sinks run without timer_mutex_, so a slow one does not hold up create_session or
            // leave_talking at that lock.
            lock.unlock();
            for (const session_ptr& s : due) on_sr_due(*s);
            lock.lock();
            for (const session_ptr& s : due) {
                // Tested again after the lock is retaken: if the call ended while its probe went
                // out, arming it here would bring back a deadline that leave_talking had cleared.
                if (s->talking) {
                    arm_sr(*s);
                } else {
                    s->next_sr_due = 0;
                    s->timer_stopped = true;
                }
            }
            continue;
        }
        if (earliest == 0) timer_cv_.wait(lock);
        else timer_cv_.wait_for(lock, std::chrono::milliseconds(earliest - now));
    }
}

void CCaptureEngine::on_sr_due(CCaptureSession& s)
{
    rtcp_log_write("send sr timer");
    if (s.held) {
        // No probe goes out during a hold, yet the caller still arms the next one, so probing
        // resumes by itself afterwards.
        s.clear_arrivals();
        return;
    }
    if (s.talking && s.sink) s.sink(s.sr_packet(now_()), CCaptureSession::kSrSize);
}

void CCaptureEngine::leave_talking(int32_t key)
{
    leave_talking_time_ = now_();
    rtcp_log_write(text("SessionKey=%d的Session，LeaveTalking时间:%lld", key, static_cast<long long>(leave_talking_time_)));
    const session_ptr s = find_session_and_purge(key);
    if (s) {
        {
            // What came before the end of talking still counts.
            const std::lock_guard<std::mutex> drain(drain_mutex_);
            drain_rr(key, *s);
            drain_rtp(key, *s);
            s->talking = false;
        }
        {
            const std::lock_guard<std::mutex> hold(rr_mutex_);
            rr_records_.erase(key);
        }
        {
            const std::lock_guard<std::mutex> hold(rtp_mutex_);
            rtp_sessions_.erase(key);
        }
        s->rr_done = s->rtp_done = true;
        {
            const std::lock_guard<std::mutex> hold(s->hold_mutex);
            // Closes a hold still open at the end: held since 5000 and ended at 9000, it adds
            // 4000.
            if (s->held) s->total_hold += leave_talking_time_ - s->hold_start;
        }
        {
            const std::lock_guard<std::mutex> hold(timer_mutex_);
            s->next_sr_due = 0;
            s->timer_stopped = true;
        }
        // Must follow the drains and the hold above, since it reads their sums, and precede
        // send_report, which writes out the results.
        compute_statistics(*s);
    }
    send_report(s.get());
    rtcp_log_write("停止通话结束");
}

void CCaptureEngine::compute_statistics(CCaptureSession& s)
{
    capture_sums sums;
    sums.sent_bytes = s.sent_bytes;
    sums.received_bytes = s.received_bytes;
    sums.first_send = s.first_send;
    sums.first_receive = s.first_receive;
    sums.leave_talking = leave_talking_time_;
    {
        const std::lock_guard<std::mutex> hold(s.hold_mutex);
        sums.total_hold = s.total_hold;
    }
    {
        const std::lock_guard<std::mutex> hold(s.jitter_mutex);
        sums.jitter_sum = s.jitter_sum;
        sums.jitter_count = s.jitter_count;
    }
    {
        const std::lock_guard<std::mutex> hold(s.rtt_mutex);
        sums.rtt_sum = s.rtt_sum;
        sums.rtt_count = s.rtt_count;
    }
    rtcp_log_write(text("客户端总发送大小(B):%lld,客户端总接收大小(B):%lld", static_cast<long long>(sums.sent_bytes),
                        static_cast<long long>(sums.received_bytes)));
    capture_ssr_sums ssr;
    {
        const std::lock_guard<std::mutex> hold(ssr_mutex_);
        // These sums belong to the engine, not to the session: on_ssr_received gets no key, so
        // sessions of one engine share them.
        ssr = ssr_sums_;
    }
    s.results = compute_capture_results(sums, ssr);
    s.results.record_time_stamp = capture_file_time_text();
    rtcp_log_write(s.results.record_time_stamp);
}

bool CCaptureEngine::send_report(CCaptureSession* s)
{
    if (!s) return true;
    rtcp_log_write(capture_readable_line(s->id, s->results));
    const std::string statement = capture_statement(s->id, s->results);
    // Age counts from create_session, holds included. With the default limit a session 9999 ms old
    // is not reported and one of 10000 ms is.
    if (now_() - s->created < timing_.min_report_age_ms) {
        rtcp_log_write("通话时间小于10秒，不发送记录");
        s->report_sent = true;
        return false;
    }
    SIPCCMsg_Collect_StatProcess report;
    report.value1 = report.value2 = report.value3 = report.value4 = 1;
    report.version.clear();
    report.tableName = kReportTable;
    report.value5 = 0;
    report.recordText = statement;
    report.text2 = s->id.manager_id;
    std::unique_ptr<char[]> encoded;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(report, encoded, length);
    const int result = length > 0 ? send(s->report_ip, s->report_port, encoded.get(), length, timing_.report_sends) : -1;
    // Set even when sending failed: find_session_and_purge waits for this flag, and without it the
    // session would stay in the map until stop().
    s->report_sent = true;
    rtcp_log_write("sql_length=" + std::to_string(statement.size()));
    rtcp_log_write(statement);
    rtcp_log_write(result != -1 ? "发送SQL语句成功" : "发送SQL语句失败");
    return result != -1;
}

bool CCaptureEngine::results(int32_t key, capture_results& out) const
{
    const std::lock_guard<std::mutex> hold(session_mutex_);
    const auto found = sessions_.find(key);
    if (found == sessions_.end() || found->second->talking) return false;
    out = found->second->results;
    return true;
}

}  // namespace quorvex
