/*
 * Wraps numbered messages in a Qt event: a send builds it on the stack and reads the result back,
 * a post gives Qt a heap copy.
 */
#include "platform/qt/window_message.h"

#include <QCoreApplication>

namespace platform {

QEvent::Type window_message::type()
{
    // Registered on first use and kept, so sender and receiver compare the same type number.
    static const QEvent::Type registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}

window_message::window_message(uint32_t message, intptr_t wparam, intptr_t lparam)
    : QEvent(type()), message_(message), wparam_(wparam), lparam_(lparam)
{
}

intptr_t send_message(QObject* receiver, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (receiver == nullptr) return 0;
    window_message m(message, wparam, lparam);
    QCoreApplication::sendEvent(receiver, &m);
    return m.result();
}

bool post_message(QObject* receiver, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (receiver == nullptr) return false;
    // Qt owns a posted event and deletes it after delivery, so it must come from new.
    QCoreApplication::postEvent(receiver, new window_message(message, wparam, lparam));
    return true;
}

}  // namespace platform
