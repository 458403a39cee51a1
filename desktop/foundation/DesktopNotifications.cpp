/*
 * Shows, replaces and withdraws one notification over D-Bus and reports the action the user picks.
 * Show sends Notify and returns; on_shown later stores the service's number in id_, and the signal
 * handlers act only on signals with that number. wanted_ and generation_ let on_shown tell a
 * current answer from one overtaken by Withdraw or a newer Show.
 */
#include "desktop/foundation/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kNeverExpires = 0;
}  // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus)
{
    // Bound to the service's name: signals of any other sender on the bus are not ours.
    bus_.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(on_action(uint, QString)));
    bus_.connect(kService, kPath, kInterface, "ActivationToken", this, SLOT(on_token(uint, QString)));
    bus_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(on_closed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications()
{
    Withdraw();
}

void DesktopNotifications::Show(const QString& app, const QString& summary, const QString& body,
                                const std::vector<Action>& actions)
{
    if (!bus_.isConnected()) return;
    QStringList pairs;
    for (const Action& a : actions) pairs << a.key << a.label;
    // The uint8_t goes over the bus as a byte, the type the urgency hint must have.
    const QVariantMap hints{{"urgency", QVariant::fromValue(kCritical)}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // id_ is the number to replace; 0 asks for a new notification.
    call << app << id_ << QString() << summary << body << pairs << hints << kNeverExpires;
    wanted_ = true;
    token_.clear();
    const uint64_t generation = ++generation_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) { on_shown(w, generation); });
}

void DesktopNotifications::on_shown(QDBusPendingCallWatcher* watcher, uint64_t generation)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) return;
    const uint id = reply.value();
    // Two quick Shows both send 0 and may get 5 and 6: the answer of generation 1 closes 5, and 6
    // is kept. An outdated answer that repeats id_ closes nothing, since the newer Show reuses
    // that number.
    if (!wanted_ || generation != generation_) {
        // Withdrawn, or shown again, before the service answered: this one must not stay.
        if (id != id_) close(id);
        return;
    }
    id_ = id;
}

void DesktopNotifications::Withdraw()
{
    // An answer still on its way finds this false and closes its notification in on_shown.
    wanted_ = false;
    token_.clear();
    if (id_ != 0) close(id_);
    id_ = 0;
}

void DesktopNotifications::close(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << id;
    bus_.asyncCall(call);
}

void DesktopNotifications::on_token(uint id, const QString& token)
{
    // The token arrives before the action it belongs to, so it is kept for on_action.
    if (id != 0 && id == id_) token_ = token;
}

void DesktopNotifications::on_action(uint id, const QString& key)
{
    if (id == 0 || id != id_) return;  // another program's notification, or one already withdrawn
    emit actionInvoked(key, token_);
}

void DesktopNotifications::on_closed(uint id, uint)
{
    if (id != 0 && id == id_) {
        // The service took it away (the agent dismissed it, or it followed an action): nothing to close.
        id_ = 0;
        wanted_ = false;
    }
}
