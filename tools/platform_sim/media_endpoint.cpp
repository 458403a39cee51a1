/*
 * Plays the far end of a call on one UDP port. A single receive thread takes each datagram in
 * run() and passes it to handle(), which counts it as probe, RTP or other under the mutex, wakes
 * waiting callers, and then replies with the lock released. RTP goes back as an echo or, with a
 * tone set, as generated voice. Callers read the counts, the recent voice and the arrival times as
 * copies taken under the same mutex.
 */
#include "tools/platform_sim/media_endpoint.h"

#include "service/foundation/net_helpers.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/heartbeat_messages.h"
#include "standins/voice_engine/g711.h"
#include "tools/platform_sim/sim_messages.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include <memory>
#include <stdexcept>

namespace platform_sim {

namespace {

constexpr int kDatagramCapacity = 2048;
constexpr int kRtpHeaderSize = 12;
constexpr unsigned char kRtpVersionMask = 0xC0;
constexpr unsigned char kRtpVersion2 = 0x80;

constexpr int kPayloadAlaw = 8;
constexpr int kSampleRate = 8000;
constexpr double kToneAmplitude = 8000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kArrivalsKept = 3000;  // a minute of 20 ms packets

uint32_t rtp_timestamp(const char* data)
{
    // Copied byte by byte because the field may not be aligned in the buffer; it arrives in
    // network order.
    uint32_t value = 0;
    std::memcpy(&value, data + 4, sizeof value);
    return ntohl(value);
}

uint16_t rtp_sequence(const char* data)
{
    uint16_t value = 0;
    std::memcpy(&value, data + 2, sizeof value);
    return ntohs(value);
}

int rtp_header_size(const char* data)
{
    // The low four bits of the first byte count the contributing sources, 4 bytes each: 0x82 gives
    // 12 + 2 * 4 = 20.
    return kRtpHeaderSize + 4 * (static_cast<unsigned char>(data[0]) & 0x0F);
}

// The top bit is the marker, not part of the type: 0x88 is type 8 with the marker set.
int payload_type(const char* data) { return static_cast<unsigned char>(data[1]) & 0x7F; }

bool is_rtp(const char* data, int length)
{
    // The length is tested first, so the fixed header fields can be read from whatever passes.
    return length >= kRtpHeaderSize && (static_cast<unsigned char>(data[0]) & kRtpVersionMask) == kRtpVersion2;
}

}  // namespace

media_endpoint::media_endpoint(std::string name, const std::string& address, uint16_t port)
    : name_(std::move(name)), address_(address), ip_(quorvex::ip_from_string(address)), port_(port)
{
    if (!socket_.Init(port, kDatagramCapacity * 16, kDatagramCapacity * 16, address))
        throw std::runtime_error(name_ + ": cannot bind " + address + ":" + std::to_string(port));
    // Started only after the bind succeeded, as run() receives from the socket at once.
    thread_ = std::thread([this] { run(); });
}

media_endpoint::~media_endpoint()
{
    stop_ = true;
    // run() sees the flag once its current receive returns; the socket is closed only after the
    // thread has stopped using it.
    thread_.join();
    socket_.close();
}

media_endpoint::counts media_endpoint::seen() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

std::vector<int16_t> media_endpoint::heard() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // In a full ring heard_next_ marks the oldest sample: at 3, the copy takes 3 to 7999 and then
    // 0 to 2. While the ring is filling it is 0, and the second part is empty.
    std::vector<int16_t> out(heard_.begin() + static_cast<long>(heard_next_), heard_.end());
    out.insert(out.end(), heard_.begin(), heard_.begin() + static_cast<long>(heard_next_));
    return out;
}

std::vector<media_endpoint::rtp_arrival> media_endpoint::arrivals_since(std::chrono::steady_clock::time_point from) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<rtp_arrival> out;
    std::copy_if(arrivals_.begin(), arrivals_.end(), std::back_inserter(out),
                 [&](const rtp_arrival& a) { return a.at >= from; });
    return out;
}

media_endpoint::counts media_endpoint::wait_until(const std::function<bool(const counts&)>& done,
                                                  std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The test runs with the mutex held, so it must judge by the counts it is given; calling
    // seen() from it would deadlock.
    changed_.wait_for(lock, timeout, [&] { return done(counts_); });
    return counts_;
}

void media_endpoint::set_line_sink(line_sink sink)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void media_endpoint::run()
{
    std::unique_ptr<char[]> buffer(new char[kDatagramCapacity]);
    while (!stop_) {
        char* data = buffer.get();
        uint32_t ip = 0;
        uint16_t port = 0;
        const int length = socket_.receive(data, kDatagramCapacity, ip, port);
        if (length > 0) handle(data, length, ip, port);
    }
}

void media_endpoint::handle(const char* data, int length, uint32_t ip, uint16_t port)
{
    SIPCCMsg_HeartBeat probe;
    // Deserializing alone does not make a probe; the class and type must match as well. This is
    // settled before the RTP test, so each datagram adds to exactly one count.
    const bool is_probe = CIPCCMsgExchanger().Deserialize(data, length, probe) &&
                          probe.msgClass == quorvex::Class_HeartBeat && probe.msgType == quorvex::Type_HeartBeat;
    bool first_from_sender = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (is_probe) {
            ++counts_.probes;
        } else if (is_rtp(data, length)) {
            ++counts_.rtp;
            // insert reports true only for a new address and port, so each sender is announced
            // once.
            first_from_sender = rtp_senders_.insert({ip, port}).second;
            // Trimming waits for 6000 entries and cuts back to the newest 3000, so the costly
            // shift of the vector happens once in 3000 packets instead of on each one.
            if (arrivals_.size() >= 2 * kArrivalsKept)
                arrivals_.erase(arrivals_.begin(), arrivals_.end() - static_cast<long>(kArrivalsKept));
            arrivals_.push_back({std::chrono::steady_clock::now(), rtp_timestamp(data), rtp_sequence(data)});
            keep_heard(data, length);
        } else {
            ++counts_.other;
        }
    }
    // Waiters wake before the reply is sent, so a count seen by wait_until() does not mean that
    // the answer has gone out.
    changed_.notify_all();
    if (is_probe) {
        // print() takes the mutex itself, so it must be called outside the block above. The
        // address and port stay in network order for send_to and are converted only for the text.
        print(name_ + " <- LAN probe " + quorvex::ip_to_string(ip) + ":" + std::to_string(ntohs(port)));
        if (!answer_probes_) return;
        std::unique_ptr<char[]> answer;
        int32_t answer_length = 0;
        CIPCCMsgExchanger().Serialize(SIPCCMsg_HeartBeatResponse(), answer, answer_length);
        socket_.send_to(ip, port, answer.get(), answer_length);
    } else if (is_rtp(data, length)) {
        // Other payload types and packets without a payload are echoed unchanged even with a tone
        // set. A voice from set_voice() also plays only while the tone is above 0.
        const bool tone = tone_hz_ > 0 && payload_type(data) == kPayloadAlaw && rtp_header_size(data) < length;
        if (first_from_sender) {
            const std::string peer = quorvex::ip_to_string(ip) + ":" + std::to_string(ntohs(port));
            print(name_ + " <- RTP " + peer);
            if (tone) print(name_ + " -> RTP " + peer + ", a " + std::to_string(tone_hz_) + " Hz tone");
        }
        if (tone) {
            send_tone(data, length, ip, port);
        } else {
            socket_.send_to(ip, port, data, length);
        }
    }
}

// The packet goes back with its own header and as many tone samples as it carried, encoded with the
// voice engine's A-law.
void media_endpoint::send_tone(const char* data, int length, uint32_t ip, uint16_t port)
{
    std::string packet(data, static_cast<size_t>(length));
    // The phase advance per sample: 1000 Hz gives an eighth of a turn, so the wave repeats every 8
    // samples.
    const double step = 2.0 * kPi * tone_hz_ / kSampleRate;
    // A-law has one byte per sample, so overwriting the bytes after the header keeps the packet's
    // length, sequence number and timestamp.
    for (int i = rtp_header_size(data); i < length; ++i) {
        const double sample = voice_.empty() ? kToneAmplitude * std::sin(step * static_cast<double>(tone_samples_))
                                             : voice_[tone_samples_ % voice_.size()];
        // Runs on across packets, so the wave joins without a jump at packet borders. All senders
        // share the one counter.
        ++tone_samples_;
        packet[static_cast<size_t>(i)] = static_cast<char>(webrtc::voe::alaw_encode(static_cast<int16_t>(sample)));
    }
    socket_.send_to(ip, port, packet.data(), length);
}

// Under the lock.
void media_endpoint::keep_heard(const char* data, int length)
{
    // Only A-law can be decoded here; other types still count as RTP.
    if (payload_type(data) != kPayloadAlaw) return;
    for (int i = rtp_header_size(data); i < length; ++i) {
        const int16_t sample = webrtc::voe::alaw_decode(static_cast<uint8_t>(data[i]));
        // Grows to 8000 samples, one second, and from then on overwrites the oldest. Packets from
        // different senders go into the same ring in order of arrival.
        if (heard_.size() < static_cast<size_t>(kSampleRate)) {
            heard_.push_back(sample);
            continue;
        }
        heard_[heard_next_] = sample;
        heard_next_ = (heard_next_ + 1) % heard_.size();
    }
}

void media_endpoint::print(const std::string& line)
{
    line_sink sink;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the sink runs without the lock and may call back into this object.
        sink = sink_;
    }
    if (sink) sink(line);
}

}  // namespace platform_sim
