#pragma once
// Numbered window messages with two integer arguments between the desktop's objects: the message
// numbers stay what the windows agreed on, the delivery is a Qt event of its own type. send_message
// runs the receiver's handler now and returns its result; post_message queues it for the receiver's
// thread. The receiver takes them in event() and answers through set_result.

#include <QEvent>
#include <QObject>

#include <cstdint>

namespace platform {

class window_message : public QEvent {
public:
    static QEvent::Type type();

    window_message(uint32_t message, intptr_t wparam, intptr_t lparam);

    uint32_t message() const { return message_; }
    intptr_t wparam() const { return wparam_; }
    intptr_t lparam() const { return lparam_; }
    intptr_t result() const { return result_; }
    void set_result(intptr_t result) { result_ = result; }

private:
    uint32_t message_;
    intptr_t wparam_;
    intptr_t lparam_;
    intptr_t result_ = 0;
};

// The handler's result; 0 when the receiver is gone or does not take the message.
intptr_t send_message(QObject* receiver, uint32_t message, intptr_t wparam = 0, intptr_t lparam = 0);
// False when there is no receiver. Arguments must stay valid until delivery: no pointers to the
// sender's stack.
bool post_message(QObject* receiver, uint32_t message, intptr_t wparam = 0, intptr_t lparam = 0);

}  // namespace platform
