/*
 * Plays the service side of desktop notifications in-process and keeps what clients sent for the
 * test to inspect. Notify appends a notice and answers with its id, while CloseNotification and
 * invoke report back through signals exported on the bus. While holding_ is set, replies collect
 * in held_ until release() sends them. The class never removes a notice, so a replacement is
 * stored beside the one it replaces, under the same id.
 */
#include "notification_server.h"

#include <QDBusConnectionInterface>

namespace notification_test {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr uint kDismissed = 2, kClosedByCall = 3;
// Qt looks connections up by name within the process, so the object's address gives each live
// server its own, and the destructor can rebuild the same name.
QString connection_name(const void* self)
{
    return QString("notification-server-%1").arg(reinterpret_cast<quintptr>(self));
}
}  // namespace

notification_server::notification_server(const QString& address)
    : bus_(QDBusConnection::connectToBus(address, connection_name(this)))
{
    // The object is exported before the name is claimed, so a client that sees the name finds the
    // object there.
    registered_ = bus_.isConnected() && bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(kService);
}

notification_server::~notification_server()
{
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(connection_name(this));
}

const notice* notification_server::find(uint id) const
{
    // The pointer goes into the vector and holds only until the next Notify, which may move the
    // notices.
    for (const notice& n : notices)
        if (n.id == id) return &n;
    return nullptr;
}

QStringList notification_server::GetCapabilities()
{
    return {"actions", "body"};
}

uint notification_server::Notify(const QString& app_name, uint replaces_id, const QString&, const QString& summary,
                                 const QString& body, const QStringList& actions, const QVariantMap& hints,
                                 int expire_timeout, const QDBusMessage& message)
{
    notice n;
    // An id is reused only if it was recorded: on a new server, replaces_id 0 gets 1, then 1 keeps
    // 1, and an unknown 9 gets 2.
    n.id = replaces_id != 0 && find(replaces_id) ? replaces_id : next_id_++;
    n.app = app_name;
    n.replaces = replaces_id;
    n.summary = summary;
    n.body = body;
    n.actions = actions;
    n.hints = hints;
    n.timeout = expire_timeout;
    notices.push_back(n);
    if (holding_) {
        // Stops Qt from answering with the return value; the reply is built now, with the id, and
        // waits in held_.
        message.setDelayedReply(true);
        held_.push_back(message.createReply(QVariant::fromValue(n.id)));
    }
    return n.id;
}

void notification_server::release()
{
    holding_ = false;
    for (const QDBusMessage& reply : held_) bus_.send(reply);
    held_.clear();
}

void notification_server::CloseNotification(uint id)
{
    for (notice& n : notices)
        if (n.id == id && !n.closed) {
            n.closed = true;
            emit NotificationClosed(id, kClosedByCall);
        }
}

void notification_server::invoke(uint id, const QString& key, const QString& token)
{
    if (!token.isEmpty()) emit ActivationToken(id, token);
    emit ActionInvoked(id, key);
    emit NotificationClosed(id, kDismissed);
}

// Qt sends the reference parameters as further results after the returned name, so the reply
// carries four strings.
QString notification_server::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    vendor = "tests";
    version = "1";
    spec_version = "1.2";
    return "notification_server";
}

}  // namespace notification_test
