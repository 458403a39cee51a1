#include "desktop/shell/CCorvane.h"

#include "platform/process.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <QDebug>

#include <sys/wait.h>

using quorvex::link_frame_reader;
using quorvex::link_frame_writer;

namespace {

constexpr int kWatchPeriodMs = 250;
constexpr int16_t kServiceLost = 0;
constexpr int16_t kServiceBack = 1;

link_frame_writer service_state_event(int16_t state)
{
    link_frame_writer e(quorvex::Class_FuncEvent, quorvex::eventidOnServiceStateChange, "OnServiceStateChange");
    e.put_int16(state);
    return e;
}

corvane::link_message as_message(const link_frame_writer& frame)
{
    corvane::link_message m;
    link_frame_reader head(frame.data(), frame.size());
    m.msg_class = head.msg_class();
    m.id = head.id();
    m.name = head.name();
    m.bytes.assign(frame.data(), frame.data() + frame.size());
    return m;
}

}  // namespace

CCorvane::CCorvane(QObject* parent) : QObject(parent)
{
    log_ = [](const std::string& line) { qWarning().noquote() << QString::fromStdString(line); };
    watchdog_.setInterval(kWatchPeriodMs);
    connect(&watchdog_, &QTimer::timeout, this, &CCorvane::watch_link);
}

CCorvane::~CCorvane()
{
    // A service that still runs is asked to end and given a moment to log out before the control
    // stops it; the control stops its threads before the queue they feed goes away.
    if (control_ && link_open_ && control_->service_running()) {
        control_->call(link_frame_writer(quorvex::Class_FuncCall, quorvex::dispidExit, "Exit"));
        int status = 0;
        control_->wait_for_exit(kExitWait, status);
    }
    control_.reset();
}

void CCorvane::SetLogSink(log_sink sink) { log_ = std::move(sink); }

void CCorvane::log(const std::string& line)
{
    if (log_) log_(line);
}

bool CCorvane::Start(const std::string& program, const std::vector<std::string>& env_overrides)
{
    if (control_) return false;
    auto control = std::make_unique<corvane::control>([this](const corvane::link_message& m) { on_link_message(m); });
    if (!control->open()) {
        log("corvane: cannot open the link's port on 127.0.0.1");
        return false;
    }
    if (!control->start_service(program, env_overrides)) {
        log("corvane: cannot start " + program);
        return false;
    }
    control_ = std::move(control);
    last_beat_ = std::chrono::steady_clock::now();
    watchdog_.start();
    return true;
}

bool CCorvane::RestartService()
{
    if (!control_) return false;
    // Ending a live service would lose what it holds (the agent's link to the platform, a recording).
    read_beats();
    if (ServiceAnswers() || beats_within_grace()) return false;
    // A silent service may hold its data folder's lock for ever: the next could never start.
    if (control_->service_running()) {
        log("corvane: the service does not answer; it is ended");
        if (!control_->kill_service(kExitWait)) {
            log("corvane: the service that does not answer did not end");
            return false;
        }
    }
    if (!control_->restart_service()) {
        log("corvane: cannot start the service again");
        return false;
    }
    log("corvane: the service had ended; a new one is started");
    link_open_ = false;
    beats_seen_ = 0;
    loss_raised_ = false;
    last_beat_ = std::chrono::steady_clock::now();
    return true;
}

// A stopped service cannot beat; one that has just continued beats at once (after a silence this long
// its beat is overdue), so that a short wait tells it from a hung one.
bool CCorvane::beats_within_grace()
{
    if (!control_->service_running() || platform::process_stopped(control_->service_pid())) return false;
    if (!control_->wait_for_heart_beats(beats_seen_ + 1, kBeatGrace)) return false;
    read_beats();
    return ServiceAnswers();
}

bool CCorvane::IsServiceRunning() const { return control_ && control_->service_running(); }

bool CCorvane::ServiceAnswers() const { return IsServiceRunning() && !service_lost_; }

pid_t CCorvane::ServicePid() const { return control_ ? control_->service_pid() : -1; }

bool CCorvane::AnotherServiceRuns() const
{
    int status = 0;
    return control_ && control_->wait_for_exit(std::chrono::milliseconds(0), status) && WIFEXITED(status) &&
           WEXITSTATUS(status) == quorvex::kExitAnotherServiceRuns;
}

BOOL CCorvane::Initialize(int16_t, const std::string&)
{
    if (!control_) return 0;
    initialize_pending_ = true;
    watch_link();
    return 1;
}

void CCorvane::send(const link_frame_writer& call)
{
    if (link_open_) {
        if (!control_->call(call)) log("corvane: call " + std::to_string(link_frame_reader(call.data(), call.size()).id()) + " not sent");
        return;
    }
    if (waiting_calls_.size() >= kMaxWaitingCalls) {
        log("corvane: the link is not open; call dropped");
        return;
    }
    waiting_calls_.push_back(call);
}

void CCorvane::refuse(const char* name)
{
    log(std::string("corvane: ") + name + " is not served by the service; refused");
}

// A getter: the call goes out, and the UI thread waits for its answer without running events.
bool CCorvane::query(int32_t dispid, const char* name, corvane::link_message& answer)
{
    if (!link_open_ || !control_->service_running()) return false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        awaited_ = dispid;
        answer_arrived_ = false;
    }
    const bool sent = control_->call(link_frame_writer(quorvex::Class_FuncCall, dispid, name));
    std::unique_lock<std::mutex> lock(mutex_);
    const bool arrived = sent && answered_.wait_for(lock, getter_wait_, [this] { return answer_arrived_; });
    awaited_ = 0;
    if (!arrived) {
        lock.unlock();
        log(std::string("corvane: no answer to ") + name + "; its default is used");
        return false;
    }
    answer.bytes = std::move(answer_);
    answer.id = dispid;
    return true;
}

std::string CCorvane::query_text(int32_t dispid, const char* name)
{
    corvane::link_message answer;
    std::string text;
    if (!query(dispid, name, answer)) return text;
    link_frame_reader r(answer.bytes.data(), static_cast<int32_t>(answer.bytes.size()));
    r.get_text(text);
    return text;
}

// The service answers a number as int32, int16 or one byte; its width tells which.
int32_t CCorvane::query_number(int32_t dispid, const char* name)
{
    corvane::link_message answer;
    if (!query(dispid, name, answer)) return 0;
    link_frame_reader r(answer.bytes.data(), static_cast<int32_t>(answer.bytes.size()));
    int32_t i = 0;
    int16_t h = 0;
    uint8_t b = 0;
    if (r.remaining() >= 4 && r.get_int32(i)) return i;
    if (r.remaining() >= 2 && r.get_int16(h)) return h;
    if (r.remaining() >= 1 && r.get_byte(b)) return b;
    return 0;
}

// Receive thread: an answer goes to the getter that waits for it (else it is late and dropped),
// an event into the queue the UI thread empties.
void CCorvane::on_link_message(const corvane::link_message& m)
{
    if (m.msg_class == quorvex::Class_FuncReturn) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (awaited_ != m.id || answer_arrived_) return;
            answer_ = m.bytes;
            answer_arrived_ = true;
        }
        answered_.notify_all();
        return;
    }
    queue_event(m);
}

void CCorvane::queue_event(corvane::link_message m)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(m));
    }
    QMetaObject::invokeMethod(this, [this] { dispatch_events(); }, Qt::QueuedConnection);
}

// One event at a time: a handler that runs a nested loop (a modal box) does not get the next event
// inside it; the outer loop here raises it once the handler returned.
void CCorvane::dispatch_events()
{
    if (dispatching_) return;
    dispatching_ = true;
    for (;;) {
        corvane::link_message m;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (events_.empty()) break;
            m = std::move(events_.front());
            events_.pop_front();
        }
        raise(m);
    }
    dispatching_ = false;
}

// UI thread: opens the link at the service's first beat, and notices a service that died or went
// silent (event 16 with 0) and one that beats again (event 16 with 1).
void CCorvane::watch_link()
{
    if (!control_) return;
    read_beats();
    // Once for each service process; a service told to end is not lost.
    if (loss_raised_ || exit_requested_) return;
    const bool dead = !control_->service_running();
    const bool silent = std::chrono::steady_clock::now() - last_beat_ > silence_limit_;
    if (dead || silent) {
        service_lost_ = loss_raised_ = true;
        log(dead ? "corvane: the service ended" : "corvane: the service stopped beating");
        queue_event(as_message(service_state_event(kServiceLost)));
    }
}

// The beats received since the last look.
void CCorvane::read_beats()
{
    const auto beats = control_->heart_beats();
    if (beats.size() <= beats_seen_) return;
    beats_seen_ = beats.size();
    last_beat_ = beats.back();
    if (initialize_pending_ && !link_open_) {
        control_->initialize();
        link_open_ = true;
        for (const link_frame_writer& call : waiting_calls_) control_->call(call);
        waiting_calls_.clear();
    }
    if (service_lost_ && control_->service_running()) {
        service_lost_ = loss_raised_ = false;
        log("corvane: the service beats again");
        queue_event(as_message(service_state_event(kServiceBack)));
    }
}
