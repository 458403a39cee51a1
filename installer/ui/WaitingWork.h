#pragma once
// Work that takes a while and must not freeze the windows: it runs on a worker thread while a waiting
// box says what is being done, and the call returns once it has ended and the box is gone.

#include <QString>

#include <functional>

class QWidget;

// Runs work on a worker thread; meanwhile the waiting box, centred on owner (or the screen), shows text.
void RunWhileWaiting(QWidget* owner, const QString& text, const std::function<void()>& work);
