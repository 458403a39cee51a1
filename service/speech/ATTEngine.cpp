/*
 * Runs speech-to-text as a chain of three worker threads joined by bounded queues. push_audio
 * queues frames per direction; the detection thread cuts them into groups and queues packets for
 * the sender and, at a group's end, a request for the result thread, which fetches the text and
 * calls the callback. start must come before set_state, which starts the workers or lets them run
 * dry, and stop joins them and resets the state. Each queue has its own lock, and settings shared
 * by both directions are written under both audio locks.
 */
#include "service/speech/ATTEngine.h"

#include "service/foundation/Logging.h"
#include "service/foundation/folders.h"
#include "service/foundation/http_get.h"
#include "service/foundation/ini_file.h"
#include "standins/voice_engine/g711.h"
#include "platform/file_streams.h"

#include <arpa/inet.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace quorvex {
namespace {

constexpr int kSampleRate = 8000;
constexpr int kVadFrame = 80;  // 10 ms
// Text beyond this many bytes of the address file is not read.
constexpr size_t kMaxConfigBytes = 2000;
constexpr auto kOpenFailurePause = std::chrono::milliseconds(100);
constexpr auto kResultDelay = std::chrono::milliseconds(100);  // a group's end to its result request

// Writes the lowest byte first, so 123 becomes 7b 00 00 00. It overwrites at pos and does not grow
// out, which must already be large enough.
void put32(std::vector<char>& out, size_t& pos, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[pos++] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The server's address: the file's text up to its first NUL, taken whole.
std::string read_server_address()
{
    std::string path = ini_file().get_string("ATTEngine", "NetConfigFile");
    if (path.empty()) path = get_program_dir() + "/ATTEngineNetConfig.txt";
    platform::input_file in(path);
    if (!in) return std::string();
    std::string text(kMaxConfigBytes, '\0');
    // A file shorter than the buffer is the normal case; gcount then gives the length really read.
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text.substr(0, text.find('\0'));
}

}  // namespace

// The first rule broken supplies the error text, and out is then left untouched. error must come
// in empty, since text already in it counts as a refusal.
size_t build_att_packet(std::vector<char>& out, const std::string& request_name, int32_t direction, int32_t group,
                        int32_t frame, bool last, const uint8_t* audio, int32_t audio_size, std::string& error)
{
    const size_t name_size = request_name.size();
    // The fixed 23 bytes are length 4, frame 4, last flag 1, the name's NUL 1, direction 1, group
    // 4, audio size 4 and checksum 4. A 20-byte name with 80 bytes of audio makes 123. The 64-bit
    // sum keeps a huge audio_size from overflowing before it is checked.
    const int64_t total = 23 + static_cast<int64_t>(name_size) + audio_size;
    if (total > static_cast<int64_t>(att_packet::kMaxPacket)) error = "buf is too small!";
    else if (audio_size > att_packet::kMaxAudio) error = "audioDataSize is too large! please seperate to send";
    else if (audio == nullptr) error = "audioData is empty ptr!";
    else if (audio_size < 0) error = "audioDataSize is <0";
    else if (name_size == 0 || name_size > att_packet::kMaxName) error = "requestName.length() error";
    else if (request_name.find('@') == std::string::npos) error = "requestName not include @ error";
    if (!error.empty()) return 0;

    // Filled with zeros at full size, so the writes below stay in bounds and the name's closing
    // NUL is already there.
    out.assign(att_packet::kMaxPacket, '\0');
    size_t pos = 0;
    put32(out, pos, static_cast<uint32_t>(total));
    put32(out, pos, static_cast<uint32_t>(frame));
    out[pos++] = last ? 1 : 0;
    std::memcpy(&out[pos], request_name.data(), name_size);
    pos += name_size + 1;
    out[pos++] = static_cast<char>(direction);
    put32(out, pos, static_cast<uint32_t>(group));
    put32(out, pos, static_cast<uint32_t>(audio_size));
    std::memcpy(&out[pos], audio, static_cast<size_t>(audio_size));
    pos += static_cast<size_t>(audio_size);
    // The plain sum of all bytes before it, header included. With the 123-byte packet above it
    // covers bytes 0 to 118 and is stored at 119.
    uint32_t sum = 0;
    for (size_t i = 0; i < pos; ++i) sum += static_cast<uint8_t>(out[i]);
    put32(out, pos, sum);
    out.resize(pos);
    return pos;
}

// webrtc-audio-processing's voice detector at its least likely to call noise speech (the
// "most aggressive" mode), judging 10 ms at 8000 Hz at a time.
struct ATTEngine::detector {
    std::unique_ptr<webrtc::AudioProcessing> apm{webrtc::AudioProcessing::Create()};
    webrtc::AudioFrame frame;

    // -1 on an error; else whether any 10 ms part holds voice.
    int has_voice(const int16_t* samples, int count)
    {
        bool voice = false;
        // 240 samples are judged as three parts, at 0, 80 and 160; a remainder shorter than 80
        // would not be judged.
        for (int at = 0; at + kVadFrame <= count; at += kVadFrame) {
            frame.UpdateFrame(0, 0, samples + at, kVadFrame, kSampleRate, webrtc::AudioFrame::kNormalSpeech,
                              webrtc::AudioFrame::kVadUnknown, 1);
            if (apm->ProcessStream(&frame) != webrtc::AudioProcessing::kNoError) return -1;
            // Once voice is found the verdict is no longer read, but ProcessStream still runs on
            // the later parts, so the detector hears the audio without gaps.
            voice = voice || apm->voice_detection()->stream_has_voice();
        }
        return voice ? 1 : 0;
    }
};

// Defined here because the detector held by unique_ptr is a complete type only in this file.
ATTEngine::ATTEngine() = default;

// Destroying a std::thread that is still joinable would terminate the process, so the workers are
// joined first.
ATTEngine::~ATTEngine() { stop(); }

ATTEngine& ATTEngine::instance()
{
    static ATTEngine engine;
    return engine;
}

// Takes the locks in a fixed order, agent before customer, so two callers cannot deadlock. A value
// written under both can be read consistently under either one, which is how detect_step reads the
// name and the cut time.
template <class F>
void ATTEngine::with_both_locks(F f)
{
    const std::lock_guard<std::mutex> agent(dirs_[0].audio_lock);
    const std::lock_guard<std::mutex> customer(dirs_[1].audio_lock);
    f();
}

// Returns 1 when started and -1 when already running. The other codes name the failed step and the
// direction: -2 or -3 for creation, -4 or -5 for enabling, -6 or -7 for the settings, so -5 is the
// customer's detector failing to enable. A missing server address is not a failure.
int ATTEngine::start()
{
    const std::lock_guard<std::mutex> guard(start_lock_);
    if (running_) return -1;
    for (int d = 0; d < kDirections; ++d) {
        auto vad = std::make_unique<detector>();
        if (!vad->apm) return -2 - d;
        webrtc::VoiceDetection* vd = vad->apm->voice_detection();
        if (vd->Enable(true) != webrtc::AudioProcessing::kNoError) return -4 - d;
        if (vd->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood) != webrtc::AudioProcessing::kNoError ||
            vd->set_frame_size_ms(10) != webrtc::AudioProcessing::kNoError)
            return -6 - d;
        const std::lock_guard<std::mutex> lock(dirs_[d].audio_lock);
        dirs_[d].vad = std::move(vad);
    }
    // The address is set before running_ turns true, and set_state starts no worker until then, so
    // the threads can read it without a lock.
    server_ = read_server_address();
    server_ip_ = inet_addr(server_.c_str());
    has_server_ = !server_.empty();
    if (server_.empty()) LOG_WARN << "speech-to-text has no server address, no audio will be sent";
    stop_ = false;
    running_ = true;
    return 1;
}

// Holds start_lock_ throughout, so set_state cannot start workers while they are being joined. It
// waits out a result request in progress.
void ATTEngine::stop()
{
    const std::lock_guard<std::mutex> guard(start_lock_);
    stop_ = true;
    for (std::mutex* lock : {&wake_lock_, &send_lock_, &result_lock_}) {
        const std::lock_guard<std::mutex> held(*lock);  // a worker between its check and its wait sees stop_
    }
    audio_cv_.notify_all();
    send_cv_.notify_all();
    result_cv_.notify_all();
    // The joins come before the clearing below, which would otherwise pull queues and detectors
    // from under a running worker.
    for (std::thread* t : {&detection_, &sender_, &poller_})
        if (t->joinable()) t->join();
    {
        const std::lock_guard<std::mutex> lock(wake_lock_);
        transcribing_ = false;
        audio_arrived_ = false;
    }
    with_both_locks([this] {
        for (direction_state& d : dirs_) {
            d.vad.reset();
            d.audio.clear();
            d.enabled = false;
            d.group = 0;
            d.frame_index = -1;
            d.silent_run = 0;
            d.last_silent = 0;
        }
        request_name_.clear();
        // Name, cut time and transport return to their defaults and both directions are disabled,
        // so they must be set again after the next start. The result callback is kept.
        cut_time_ms_ = kDefaultCutTimeMs;
        transport_ = 0;
    });
    {
        const std::lock_guard<std::mutex> lock(send_lock_);
        send_queue_.clear();
        detection_ended_ = false;
    }
    // No lock is needed: only the sender uses these, and it has been joined.
    recent_.clear();
    current_ = {};
    {
        const std::lock_guard<std::mutex> lock(result_lock_);
        results_.clear();
        groups_ended_ = false;
    }
    stop_ = false;
    running_ = false;
}

// detect_step reads the name for each frame, so a change in mid-group affects the rest of that
// group's packets and its result key.
void ATTEngine::set_request_name(const std::string& name)
{
    with_both_locks([&] { request_name_ = name; });
}

void ATTEngine::set_state(bool agent, bool customer)
{
    const std::lock_guard<std::mutex> guard(start_lock_);
    with_both_locks([&] {
        dirs_[0].enabled = agent;
        dirs_[1].enabled = customer;
    });
    if (agent || customer) start_workers();
    else pause_workers();
}

// Threads still winding down take up their work again; those that have ended start afresh. The
// sender and the result poll end only after the detection thread, so a live one keeps them alive.
void ATTEngine::start_workers()
{
    // The enabled flags are already stored by now, but without a running engine and an address no
    // thread is started.
    if (!running_ || server_.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(wake_lock_);
        transcribing_ = true;
        // The detection thread clears this flag under the same lock when it decides to leave, so
        // one still alive is sure to see transcribing_ set again.
        if (detection_alive_) return;
        detection_alive_ = true;
    }
    if (detection_.joinable()) detection_.join();  // it has left its loop: nothing of it is waited for
    bool start_sender = false;
    bool start_poller = false;
    {
        const std::lock_guard<std::mutex> lock(send_lock_);
        // Cleared only after the join above: the old thread's end_detection would otherwise set it
        // again and end the sender early.
        detection_ended_ = false;
        // Tested under the lock with which the sender clears it: the sender either sees the
        // cleared end flag and stays, or is replaced.
        start_sender = !sender_alive_;
        sender_alive_ = true;
    }
    {
        const std::lock_guard<std::mutex> lock(result_lock_);
        groups_ended_ = false;
        start_poller = !poller_alive_;
        poller_alive_ = true;
    }
    detection_ = std::thread([this] { run_detection(); });
    if (start_poller) {
        if (poller_.joinable()) poller_.join();
        poller_ = std::thread([this] { run_results(); });
    }
    if (start_sender) {
        // Assigning to a joinable std::thread terminates the process. The join also lets the old
        // sender finish end_sender before the new one uses the same connections.
        if (sender_.joinable()) sender_.join();
        sender_ = std::thread([this] { run_sender(); });
    }
}

void ATTEngine::pause_workers()
{
    {
        const std::lock_guard<std::mutex> lock(wake_lock_);
        // Audio already announced is still judged; the detection thread leaves once it finds
        // nothing new, and the other two once their queues are empty.
        transcribing_ = false;
    }
    audio_cv_.notify_one();
}

void ATTEngine::set_audio_transfer(int32_t transport)
{
    // Any value but 0 selects TCP. The sender reads it when a group's first packet comes up, so an
    // open connection is not switched.
    with_both_locks([&] { transport_ = transport == 0 ? 0 : 1; });
}

void ATTEngine::set_cut_time(int32_t ms)
{
    with_both_locks([&] {
        // A value below 500 ms is ignored and the previous cut time stays.
        if (ms >= kMinCutTimeMs) cut_time_ms_ = ms;
    });
}

void ATTEngine::set_result_callback(att_result_callback callback)
{
    // Callbacks run under this lock, so the old one is not running any more when this returns.
    const std::lock_guard<std::mutex> lock(result_lock_);
    callback_ = std::move(callback);
}

// direction must be 0 for the agent or 1 for the customer, as it indexes dirs_ unchecked. The
// samples are copied, so the caller may reuse its buffer.
void ATTEngine::push_audio(int direction, const int16_t* samples, int32_t count)
{
    if (!running_ || !has_server_ || samples == nullptr || count <= 0) return;
    direction_state& d = dirs_[direction];
    {
        const std::lock_guard<std::mutex> lock(d.audio_lock);
        if (!d.enabled) return;
        // When detection falls behind, the oldest frame makes room for the newest.
        if (d.audio.size() >= kMaxAudioFrames) d.audio.pop_front();
        d.audio.push_back(frame{std::vector<int16_t>(samples, samples + count)});
        // wake_lock_ is taken inside the audio lock; taking the two in the opposite order
        // elsewhere could deadlock.
        const std::lock_guard<std::mutex> wake(wake_lock_);
        audio_arrived_ = true;
    }
    audio_cv_.notify_one();
}

// Each wake-up judges every frame queued by then, the frames of both directions in turn.
void ATTEngine::run_detection()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wake_lock_);
            audio_cv_.wait(lock, [this] { return stop_ || audio_arrived_ || !transcribing_; });
            // After a pause, announced audio still gets its pass; only stop leaves it unjudged.
            if (stop_ || !audio_arrived_) {
                detection_alive_ = false;
                break;
            }
            // Cleared before the queues are drained: a frame pushed meanwhile sets it again and
            // causes another pass instead of being overlooked.
            audio_arrived_ = false;
        }
        // The single | is deliberate: || would skip the customer's frame as long as the agent had
        // any queued.
        while (detect_step(0) | detect_step(1)) {
        }
    }
    end_detection();
}

// Runs after the loop, so nothing more is queued by this thread. The sender and the result thread
// work off what is left and then end.
void ATTEngine::end_detection()
{
    {
        const std::lock_guard<std::mutex> lock(send_lock_);
        detection_ended_ = true;
    }
    send_cv_.notify_one();
    {
        const std::lock_guard<std::mutex> lock(result_lock_);
        groups_ended_ = true;
    }
    result_cv_.notify_one();
}

// Only this thread touches a direction's segment state.
bool ATTEngine::detect_step(int direction)
{
    direction_state& d = dirs_[direction];
    frame f;
    std::string name;
    int32_t cut_time = 0;
    {
        const std::lock_guard<std::mutex> lock(d.audio_lock);
        if (d.audio.empty()) return false;
        f = std::move(d.audio.front());
        d.audio.pop_front();
        name = request_name_;
        cut_time = cut_time_ms_;
    }
    const int count = static_cast<int>(f.samples.size());
    // Other frame sizes, and detector errors, give no verdict: they neither open a group nor count
    // as silence, but still travel in an open one.
    if (d.vad && (count == 80 || count == 160 || count == 240)) {
        const int voice = d.vad->has_voice(f.samples.data(), count);
        if (voice == 1) {
            // The first voiced frame opens a group. Numbers start at 1 after a reset, and index 0
            // tells the sender to open a new connection.
            if (d.frame_index == -1) {
                ++d.group;
                d.frame_index = 0;
            }
            d.silent_run = 0;
        } else if (voice == 0 && d.frame_index != -1) {
            // The run grows only when the frame before was silent too. With voice up to frame 4,
            // silent frame 5 is just noted and frame 6 makes the run 1.
            if (d.last_silent + 1 == d.frame_index) ++d.silent_run;
            d.last_silent = d.frame_index;
        }
    }
    // Each step of the run counts as 10 ms. At the default 2000 the group ends at a run of 201,
    // frame 206 in the example above; a group without such a pause ends at frame 5001. The closing
    // frame is sent too, marked as last.
    if (d.frame_index != -1 && (d.silent_run * 10 > cut_time || d.frame_index > kMaxGroupFrame)) {
        send_frame(direction, f, d.group, d.frame_index, true, name);
        d.frame_index = -1;
        d.silent_run = 0;
        {
            const std::lock_guard<std::mutex> lock(result_lock_);
            if (results_.size() >= kMaxResultRequests) results_.pop_front();
            // The key repeats the name, direction and group number carried in the packets: group 3
            // of the customer under "a@b" is "a@b,1,3".
            results_.push_back({direction, name + "," + std::to_string(direction) + "," + std::to_string(d.group),
                                std::chrono::steady_clock::now() + kResultDelay});
        }
        result_cv_.notify_one();
        return true;
    }
    // Frames outside a group end here unsent, so silence before the first voice costs no traffic.
    if (d.frame_index != -1) {
        send_frame(direction, f, d.group, d.frame_index, false, name);
        ++d.frame_index;
    }
    return true;
}

void ATTEngine::send_frame(int direction, const frame& f, int32_t group, int32_t frame_index, bool last,
                           const std::string& name)
{
    // A-law takes one byte per sample, so an 80-sample frame becomes 80 bytes of audio.
    std::vector<uint8_t> alaw(f.samples.size());
    for (size_t i = 0; i < f.samples.size(); ++i) alaw[i] = webrtc::voe::alaw_encode(f.samples[i]);
    std::vector<char> packet;
    std::string error;
    if (build_att_packet(packet, name, direction, group, frame_index, last, alaw.data(),
                         static_cast<int32_t>(alaw.size()), error) == 0) {
        std::printf("%s\n", error.c_str());
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(send_lock_);
        if (send_queue_.size() >= kMaxSendItems) send_queue_.pop_front();
        send_queue_.push_back({direction, std::move(packet), frame_index});
    }
    send_cv_.notify_one();
}

void ATTEngine::run_sender()
{
    for (;;) {
        send_item item;
        {
            std::unique_lock<std::mutex> lock(send_lock_);
            send_cv_.wait(lock, [this] { return stop_ || detection_ended_ || !send_queue_.empty(); });
            // When detection has ended the sender still empties its queue; stop drops what is
            // left.
            if (stop_ || send_queue_.empty()) {
                sender_alive_ = false;
                break;
            }
            item = std::move(send_queue_.front());
            send_queue_.pop_front();
        }
        while (recent_.size() > kRecentConnections) recent_.pop_front();
        if (item.frame_index == 0) {
            int32_t transport = 0;
            // transport_ is guarded by the audio locks. send_lock_ has been released by here, so
            // the two are not held together.
            with_both_locks([&] { transport = transport_; });
            auto socket = std::make_shared<BoringSocket>();
            const uint16_t port = htons(transport == 0 ? kUdpPort : kTcpPort);
            if (socket->Open(transport == 0 ? BoringSocket::udp : BoringSocket::tcp, nullptr, server_ip_, port) != 0) {
                std::this_thread::sleep_for(kOpenFailurePause);
                continue;
            }
            current_[item.direction] = socket;
            // This second reference keeps a replaced connection alive for a while; the trim at the
            // head of the loop lets the oldest go once more than four are held.
            recent_.push_back(socket);
        }
        // Empty until a connection has been opened for this direction; the packet is then dropped.
        if (const std::shared_ptr<BoringSocket>& socket = current_[item.direction])
            socket->Send(item.packet.data(), static_cast<int32_t>(item.packet.size()));
    }
    end_sender();
}

// Every group has a connection of its own: none is kept, with its thread, past the sending.
void ATTEngine::end_sender()
{
    recent_.clear();
    current_ = {};
}

void ATTEngine::run_results()
{
    for (;;) {
        result_request request;
        {
            std::unique_lock<std::mutex> lock(result_lock_);
            result_cv_.wait(lock, [this] { return stop_ || groups_ended_ || !results_.empty(); });
            // Requests are queued in order of their due time, so waiting for the front one is
            // enough. The wait returns true only on stop; reaching the due time returns false and
            // goes on to the request.
            if (stop_ || results_.empty() ||
                result_cv_.wait_until(lock, results_.front().due, [this] { return stop_.load(); })) {
                poller_alive_ = false;
                break;
            }
            request = std::move(results_.front());
            results_.pop_front();
        }
        // The key is escaped because it holds commas and an '@'.
        const std::string url = "http://" + server_ + ":" + std::to_string(kResultPort) +
                                "?Model=1&EraseEndSymbol=false&Timeout=10000&Key=" + url_escape(request.key);
        std::string reply;
        // A failed request is given up, not repeated, and the group yields no text.
        if (http_get(url, reply, kResultTimeoutMs) != 0) continue;
        const size_t bar = reply.find('|');
        // Only a reply of the form "0|text" is delivered: "0|hello" gives "hello", while
        // "1|hello", "0|" and a reply without a bar are skipped.
        if (bar == std::string::npos || reply.compare(0, bar, "0") != 0 || bar + 1 == reply.size()) continue;
        const std::lock_guard<std::mutex> lock(result_lock_);
        // Called on the result thread with result_lock_ held, so the callback must not call stop
        // or set_result_callback: both take this lock, and stop would also join the thread it runs
        // on.
        if (callback_) callback_(request.direction, reply.substr(bar + 1));
    }
}

// The free functions below all work on the one shared engine, so their settings apply to the whole
// process.
int att_engine_start() { return ATTEngine::instance().start(); }
void att_engine_stop() { ATTEngine::instance().stop(); }
void att_engine_set_request_name(const std::string& name) { ATTEngine::instance().set_request_name(name); }
void att_engine_set_state(bool agent, bool customer) { ATTEngine::instance().set_state(agent, customer); }
void att_engine_set_audio_transfer(int32_t transport) { ATTEngine::instance().set_audio_transfer(transport); }
void att_engine_set_cut_time(int32_t ms) { ATTEngine::instance().set_cut_time(ms); }
void att_engine_set_result_callback(att_result_callback callback)
{
    ATTEngine::instance().set_result_callback(std::move(callback));
}
void att_engine_push_agent_audio(const int16_t* samples, int32_t count)
{
    // The index picks the queue and detector, and also goes into the packets and the result key.
    ATTEngine::instance().push_audio(0, samples, count);
}
void att_engine_push_customer_audio(const int16_t* samples, int32_t count)
{
    ATTEngine::instance().push_audio(1, samples, count);
}

}  // namespace quorvex
