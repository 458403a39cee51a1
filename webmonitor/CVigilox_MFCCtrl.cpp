/*
 * Links a page to the monitor server and turns what the server sends into Qt signals. Initial asks
 * the centre for the server's address, connects the same socket to that server and starts a
 * receiver thread on it. The subscribe and cancel methods all go through send_request, which
 * writes to that socket, while incoming frames are queued from the receiver's thread to this
 * object's thread. A receiver number marks each queued call, so that those of a stopped receiver
 * are ignored. Initial must succeed before a request can be sent, and again after a failed send.
 */
#include "webmonitor/CVigilox_MFCCtrl.h"

#include "webmonitor/MonitorDocuments.h"
#include "webmonitor/MonitorLog.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vigilox {
namespace {

// The peers speak the Chinese national code page; GB18030 holds every GB2312 text.
constexpr char kPeerCodePage[] = "GB18030";

// Returned by Initial and the request methods. kMissing covers an empty argument and, for
// requests, a server not yet learnt; kNotConnected means that no receiver is running, or that
// Initial could not start one.
enum result : int { kDone = 0, kUnusableAnswer = 1, kFailed = 2, kMissing = 3, kNotConnected = 4 };

std::string to_peer(const QString& text)
{
    QStringEncoder encoder(kPeerCodePage);
    return QByteArray(encoder(text)).toStdString();
}

QString from_peer(const std::string& bytes)
{
    QStringDecoder decoder(kPeerCodePage);
    return decoder(QByteArray::fromStdString(bytes));
}

// Leading decimal digits; a text without them is 0.
int port_number(const std::string& text)
{
    int port = 0;
    for (const char c : text) {
        // The size check comes before the multiplication, so a long run of digits cannot overflow
        // the int. "8080/x" gives 8080.
        if (c < '0' || c > '9' || port > 65535) break;
        port = port * 10 + (c - '0');
    }
    return port;
}

// Every control of the process writes into the day folder of the last one made.
std::string& module_log_folder()
{
    static std::string folder;
    return folder;
}

}  // namespace

// What sets one request method apart from the others. A cancel action is its subscribe action plus
// 1000: 2100 and 3100 for all groups.
struct CVigilox_MFCCtrl::request {
    const char* method;
    bool subscribe;
    int action;
    const char* second_label;  // logged after the first argument, when the method logs its second
};

CVigilox_MFCCtrl::CVigilox_MFCCtrl(QObject* parent) : CVigilox_MFCCtrl(timings{}, parent) {}

CVigilox_MFCCtrl::CVigilox_MFCCtrl(timings t, QObject* parent) : QObject(parent), timings_(t)
{
    module_log_folder() = DayLogFolder();
    heartbeat_.setInterval(static_cast<int>(timings_.heartbeat.count()));
    connect(&heartbeat_, &QTimer::timeout, this, &CVigilox_MFCCtrl::OnHeartbeat);
}

CVigilox_MFCCtrl::~CVigilox_MFCCtrl()
{
    // The receiver's thread reads through a reference to socket_, so it has to end before the
    // members are destroyed.
    heartbeat_.stop();
    stop_receiver();
}

void CVigilox_MFCCtrl::setSubscriptionInfo(const QString& text)
{
    subscription_info_ = text;
    modified_ = true;
}

// Forgets the server and drops the connection, the receiver first because it uses the socket.
// Requests then return kMissing before they touch the null socket_; the heartbeat goes on.
void CVigilox_MFCCtrl::resetState()
{
    server_address_.clear();
    server_port_.clear();
    stop_receiver();
    socket_.reset();
}

// An empty list lets every address through.
bool CVigilox_MFCCtrl::allowed(const std::string& address) const
{
    return allowed_.isEmpty() || allowed_.contains(QString::fromStdString(address));
}

void CVigilox_MFCCtrl::log(const QString& text) const
{
    WriteMonitorLog(module_log_folder(), kMonitorLogFile, text.toStdString());
}

void CVigilox_MFCCtrl::stop_receiver()
{
    receiver_.reset();  // wakes and joins the thread
    // Calls that the old thread queued before it was joined still carry the old number, so the
    // handlers drop them.
    ++receiver_id_;
}

int CVigilox_MFCCtrl::Initial(const QString& ip, const QString& port)
{
    // Started before any check, so the page gets heartbeats even when Initial fails.
    heartbeat_.start();
    if (ip.isEmpty() || port.isEmpty()) return kMissing;
    if (!socket_) socket_ = std::make_unique<CMonitorSocket>();
    // On a repeated Initial the old thread must be gone before the socket it reads is replaced.
    if (receiver_) {
        stop_receiver();
        socket_->Reset();
    }

    const std::string centre = ip.toStdString();
    if (!allowed(centre) || !socket_->Connect(centre, port_number(port.toStdString()), timings_.connect)) return kFailed;
    if (!socket_->Send(EncodeFrame(CentreRequest()))) {
        socket_->Reset();
        return kFailed;
    }

    std::vector<char> buffer(1024, '\0');
    // One deadline for the whole wait: keep-alive frames repeat the read below but do not prolong
    // it.
    const auto deadline = CMonitorSocket::clock::now() + timings_.centre_answer;
    int length = CMonitorSocket::kEmptyFrame;
    while (length == CMonitorSocket::kEmptyFrame) length = socket_->ReceiveFrame(buffer, deadline);
    if (length > 0) {
        const CentreAnswer answer = ParseCentreAnswer(std::string(buffer.data(), static_cast<size_t>(length)));
        // A refused answer leaves the server learnt earlier in place. Any action but 1101 passes
        // here and changes nothing.
        if (!answer.found || answer.action.empty() || (answer.action == "1101" && !allowed(answer.server_ip))) {
            socket_->Reset();
            return kUnusableAnswer;
        }
        if (answer.action == "1101") {
            server_address_ = answer.server_ip;
            if (server_address_.empty()) {
                socket_->Reset();
                return kUnusableAnswer;
            }
            server_port_ = answer.server_port;
            if (server_port_.empty()) {
                // An address without its port is of no use, so neither is kept.
                server_address_.clear();
                socket_->Reset();
                return kUnusableAnswer;
            }
        }
    }
    // No answer in time, or another action: go on with the server learnt before.

    socket_->Reset();
    log(QString::fromUtf8("——Recv from Center—— 获取CCenter传回数据——Monitor_IP = ") +
        QString::fromStdString(server_address_) + " ; Monitor_Port = " + QString::fromStdString(server_port_));
    // If no server has been learnt yet, the address is empty, Connect rejects it and the result is
    // kFailed.
    if (!socket_->Connect(server_address_, port_number(server_port_), timings_.connect)) {
        server_address_.clear();
        server_port_.clear();
        socket_->Reset();
        return kFailed;
    }

    // Copied into both callbacks, so that their calls stay tied to this receiver after
    // receiver_id_ has moved on.
    const int id = receiver_id_;
    receiver_ = std::make_unique<CFrameReceiver>(
        *socket_,
        [this, id](std::string frame) {
            // Queued, so the receiver's thread does not wait for this one; stop_receiver can
            // therefore join it from here without a deadlock.
            QMetaObject::invokeMethod(this, [this, id, frame] { OnFrameReceived(id, frame); }, Qt::QueuedConnection);
        },
        [this, id] { QMetaObject::invokeMethod(this, [this, id] { OnConnectionLost(id); }, Qt::QueuedConnection); });
    if (!receiver_->Start()) {
        stop_receiver();
        socket_->Reset();  // left connected, the next Initial could not connect again
        return kNotConnected;
    }
    log(QString::fromUtf8("——调用Initial()成功——"));
    return kDone;
}

// Logs the call, builds the document and sends it as one frame. kDone means that the bytes were
// handed to the system; whatever the server replies arrives later through OnFrameReceived.
int CVigilox_MFCCtrl::send_request(const request& r, const QString& first, const QString& second)
{
    // Methods with a single argument pass it twice, so this check holds for them as well.
    if (first.isEmpty() || second.isEmpty()) return kMissing;
    const QString arguments = QString::fromUtf8("——CorpName = ") + first +
                              (r.second_label ? QString::fromUtf8(r.second_label) + second : QString());
    log(QString::fromUtf8("——Recv from Web—— ") + QString::fromUtf8(r.subscribe ? "订阅:" : "取消订阅:") + r.method +
        "()" + arguments);
    if (server_address_.empty() || server_port_.empty()) return kMissing;
    // A receiver exists only while socket_ does, so this also guards the use of the socket below.
    if (!receiver_) return kNotConnected;

    const std::string document = RequestDocument(r.subscribe, r.action, to_peer(first), to_peer(second));
    if (!socket_->Send(EncodeFrame(document))) {
        // The receiver must not go on reading a socket that is being replaced.
        stop_receiver();
        socket_->Reset();
        // The server's address is kept but the receiver is gone, so further requests return
        // kNotConnected until Initial succeeds.
        emit OnReConnect();
        return kFailed;
    }
    log(QString::fromUtf8("——Send to Monitor—— 调用") + r.method + QString::fromUtf8("()成功") + arguments);
    return kDone;
}

void CVigilox_MFCCtrl::OnFrameReceived(int receiver, const std::string& frame)
{
    if (receiver != receiver_id_) return;
    log(QString::fromUtf8("——Send to Web—— XML Start:[") + QString::number(frame.size()) + " bytes] XML End:");
    // Each document in the frame replaces subscription_info_ and raises both signals before the
    // next one is taken.
    for (const std::string& document : SplitDocuments(frame)) {
        subscription_info_ = from_peer(document);
        emit SubscriptionInfoChanged();
        emit OnSubscriptionInfo(subscription_info_);
    }
}

// Just reports the loss. The ended receiver and its socket stay until Initial, resetState or a
// failed send clears them away.
void CVigilox_MFCCtrl::OnConnectionLost(int receiver)
{
    if (receiver == receiver_id_) emit OnReConnect();
}

void CVigilox_MFCCtrl::OnHeartbeat()
{
    log(QString::fromUtf8("——Send to Web——通知页面:OCX还活着(OCX与Web心跳)"));
    emit OnHeartToWeb();
}

int CVigilox_MFCCtrl::SubscribeAllGroup(const QString& CorpName)
{
    return send_request({"SubscribeAllGroup", true, 2100, nullptr}, CorpName, CorpName);
}
int CVigilox_MFCCtrl::CancelAllGroup(const QString& CorpName)
{
    return send_request({"CancelAllGroup", false, 3100, nullptr}, CorpName, CorpName);
}
int CVigilox_MFCCtrl::SubscribeAllAgent(const QString& CorpName, const QString& GroupName)
{
    return send_request({"SubscribeAllAgent", true, 2200, " ——GroupName = "}, CorpName, GroupName);
}
int CVigilox_MFCCtrl::CancelAllAgent(const QString& CorpName, const QString& GroupName)
{
    return send_request({"CancelAllAgent", false, 3200, " ——GroupName = "}, CorpName, GroupName);
}
int CVigilox_MFCCtrl::SubscribeGroupInfo(const QString& CorpName, const QString& GroupName)
{
    return send_request({"SubscribeGroupInfo", true, 2300, " ——GroupName = "}, CorpName, GroupName);
}
int CVigilox_MFCCtrl::CancelGroupInfo(const QString& CorpName, const QString& GroupName)
{
    return send_request({"CancelGroupInfo", false, 3300, " ——GroupName = "}, CorpName, GroupName);
}
int CVigilox_MFCCtrl::SubscribeAgentInfo(const QString& CorpName, const QString& AgentName)
{
    return send_request({"SubscribeAgentInfo", true, 2400, " ——AgentName = "}, CorpName, AgentName);
}
int CVigilox_MFCCtrl::CancelAgentInfo(const QString& CorpName, const QString& AgentName)
{
    return send_request({"CancelAgentInfo", false, 3400, " ——AgentName = "}, CorpName, AgentName);
}
int CVigilox_MFCCtrl::SubscribeCorpInfo(const QString& CorpName)
{
    return send_request({"SubscribeCorpInfo", true, 2500, nullptr}, CorpName, CorpName);
}
int CVigilox_MFCCtrl::CancelCorpInfo(const QString& CorpName)
{
    return send_request({"CancelCorpInfo", false, 3500, nullptr}, CorpName, CorpName);
}
// Para1 is sent and must not be empty, but with a null label the log leaves it out.
int CVigilox_MFCCtrl::SubscribeCallIn(const QString& PresidePhoneNo, const QString& Para1)
{
    return send_request({"SubscribeCallIn", true, 2600, nullptr}, PresidePhoneNo, Para1);
}
int CVigilox_MFCCtrl::CancelCallIn(const QString& PresidePhoneNo, const QString& Para1)
{
    return send_request({"CancelCallIn", false, 3600, nullptr}, PresidePhoneNo, Para1);
}

}  // namespace vigilox
