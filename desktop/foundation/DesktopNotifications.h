#pragma once
// One notification of the session's notification service (the freedesktop notifications interface on
// the session bus). Nothing here waits for the service: every call is asynchronous, so a bare session
// without the service, or a service slow to answer, holds nothing up.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class QDBusPendingCallWatcher;

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString key, label;
    };
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr uint8_t kCritical = 2;  // the "urgency" hint

    explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Shows the notification (in place of the one shown): critical, until it is withdrawn.
    void Show(const QString& app, const QString& summary, const QString& body, const std::vector<Action>& actions);
    // Withdraws it, also one whose number the service has not told yet.
    void Withdraw();

signals:
    // The agent chose an action of the shown notification; token: the activation token the service
    // handed with it, empty when it handed none.
    void actionInvoked(const QString& key, const QString& token);

private slots:
    void on_action(uint id, const QString& key);
    void on_token(uint id, const QString& token);
    void on_closed(uint id, uint reason);

private:
    void on_shown(QDBusPendingCallWatcher* reply, uint64_t generation);
    void close(uint id);

    QDBusConnection bus_;
    uint id_ = 0;  // the service's number of the shown notification; 0: none (yet)
    uint64_t generation_ = 0;  // one per Show, so that a late answer to an earlier one is known
    bool wanted_ = false;  // shown and not withdrawn
    QString token_;
};
