/*
 * Runs the work on a second thread while a local event loop keeps the waiting box alive.
 */
#include "installer/ui/WaitingWork.h"

#include "installer/ui/SmallDialogs.h"

#include <QEventLoop>

#include <thread>

void RunWhileWaiting(QWidget* owner, const QString& text, const std::function<void()>& work)
{
    CDlgWaitting box(owner);
    box.SetText(text);
    box.setWindowModality(Qt::ApplicationModal);  // nothing else is to be done meanwhile
    box.show();
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so the quit is not lost when work ends before exec starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    box.hide();
}
