#pragma once
// The monitor control that supervisor pages script: Initial asks the monitor centre which monitor
// server to use and connects to it, the Subscribe and Cancel methods ask that server for live
// information, and every document it sends reaches the page through SubscriptionInfo and
// OnSubscriptionInfo. The page view offers the object to supervisor pages of the business origins.
//
// Methods return 0 done, 1 unusable centre answer, 2 connection or send failure, 3 missing argument or
// no server known, 4 not connected. Everything runs on the thread that made the control; the receiver
// thread only reads and hands frames over through queued calls.

#include "webmonitor/CFrameReceiver.h"
#include "webmonitor/CMonitorSocket.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

namespace vigilox {

class CVigilox_MFCCtrl : public QObject {
    Q_OBJECT
    // The event doubles as the property's notify signal, so that a page's copy of the text is current
    // when its handler runs.
    Q_PROPERTY(QString SubscriptionInfo READ subscriptionInfo WRITE setSubscriptionInfo NOTIFY SubscriptionInfoChanged)

public:
    struct timings {
        std::chrono::milliseconds heartbeat{10000};
        std::chrono::milliseconds centre_answer{5000};
        // A centre or server that has not accepted the connection by then counts as refused.
        std::chrono::milliseconds connect{5000};
    };

    explicit CVigilox_MFCCtrl(QObject* parent = nullptr);
    CVigilox_MFCCtrl(timings t, QObject* parent = nullptr);
    ~CVigilox_MFCCtrl() override;

    QString subscriptionInfo() const { return subscription_info_; }
    // From script: stores the text and marks the control modified, nothing more.
    void setSubscriptionInfo(const QString& text);
    bool modified() const { return modified_; }

    // Centre and server addresses the deployment allows (dotted IPv4); empty restricts nothing.
    void setAllowedAddresses(const QStringList& addresses) { allowed_ = addresses; }

    // Back to a control without a connection; the heart beat keeps running.
    void resetState();

public slots:
    int Initial(const QString& ip, const QString& port);
    int SubscribeAllGroup(const QString& CorpName);
    int CancelAllGroup(const QString& CorpName);
    int SubscribeAllAgent(const QString& CorpName, const QString& GroupName);
    int CancelAllAgent(const QString& CorpName, const QString& GroupName);
    int SubscribeGroupInfo(const QString& CorpName, const QString& GroupName);
    int CancelGroupInfo(const QString& CorpName, const QString& GroupName);
    int SubscribeAgentInfo(const QString& CorpName, const QString& AgentName);
    int CancelAgentInfo(const QString& CorpName, const QString& AgentName);
    int SubscribeCorpInfo(const QString& CorpName);
    int CancelCorpInfo(const QString& CorpName);
    int SubscribeCallIn(const QString& PresidePhoneNo, const QString& Para1);
    int CancelCallIn(const QString& PresidePhoneNo, const QString& Para1);

signals:
    // Carries the document too, and is no property's notify signal: a page channel merges property
    // changes (and their notify signals) within one update, so one of several documents of a frame
    // would be lost to a page.
    void OnSubscriptionInfo(const QString& document);
    void SubscriptionInfoChanged();
    void OnReConnect();
    void OnHeartToWeb();

private:
    struct request;
    int send_request(const request& r, const QString& first, const QString& second);
    void OnFrameReceived(int receiver, const std::string& frame);
    void OnConnectionLost(int receiver);
    void OnHeartbeat();
    void stop_receiver();
    bool allowed(const std::string& address) const;
    void log(const QString& text) const;

    timings timings_;
    QTimer heartbeat_;
    QString subscription_info_;
    bool modified_ = false;
    QStringList allowed_;
    std::string server_address_;
    std::string server_port_;
    std::unique_ptr<CMonitorSocket> socket_;
    std::unique_ptr<CFrameReceiver> receiver_;
    int receiver_id_ = 0;  // frames queued by an earlier receiver are dropped
    std::string log_folder_;
};

}  // namespace vigilox
