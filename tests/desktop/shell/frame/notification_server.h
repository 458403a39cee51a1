#pragma once
// A notification service of the test's own on a bus of the test's own: it keeps the freedesktop
// notifications interface as a real one speaks it (names, signatures, signals) and records what it was
// asked; the test invokes an action as the agent's click would, with or without an activation token,
// and can hold its answers to Notify back as a slow service does.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <vector>

namespace notification_test {

struct notice {
    uint id = 0;
    QString app, summary, body;
    uint replaces = 0;
    QStringList actions;
    QVariantMap hints;
    int timeout = -1;
    bool closed = false;  // by CloseNotification
};

class notification_server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Owns the service's name on the bus at `address`; false from registered() when another has it.
    explicit notification_server(const QString& address);
    ~notification_server() override;
    bool registered() const { return registered_; }

    std::vector<notice> notices;
    const notice* find(uint id) const;
    // The agent picks an action: the token first when there is one (as the interface orders it), then
    // the action, then the notification closes as a service closes it after an action.
    void invoke(uint id, const QString& key, const QString& token = QString());
    // Notify answers wait until release().
    void hold() { holding_ = true; }
    void release();

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout,
                const QDBusMessage& message);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action_key);
    void ActivationToken(uint id, const QString& activation_token);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    bool holding_ = false;
    uint next_id_ = 1;
    std::vector<QDBusMessage> held_;
};

}  // namespace notification_test
