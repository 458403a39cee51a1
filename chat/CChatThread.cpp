/*
 * Brings the chat library up and down on a UI thread: the host's when it has a QApplication,
 * otherwise one started here. StartUi builds the dispatcher and the window manager and gives each
 * a function that calls the other; StopUi cuts those ties and destroys both. Other threads reach
 * the two only through post_ and chatObject_, which are guarded by bindLock_, set at the end of
 * start-up and emptied first at shutdown.
 */
#include "chat/CChatThread.h"

#include "chat/CChatWindowMsgHandle.h"
#include "chat/ManageChatWindow.h"

#include <QApplication>

#include <QThread>

#include <future>

namespace parlone {

CChatThread::CChatThread(ChatSettings settings) : settings_(std::move(settings)) {}

CChatThread::~CChatThread()
{
    Stop();
}

int CChatThread::Start()
{
    if (running_)
        return 1;
    QCoreApplication* host = QCoreApplication::instance();
    if (host && !qobject_cast<QApplication*>(host))
        return 0;  // a host without widgets: nothing starts, and the exports say "not running"
    running_ = true;
    if (host)
        QMetaObject::invokeMethod(host, [this] { StartUi(); }, Qt::QueuedConnection);
    else
        uiThread_ = std::thread([this] { RunOwnApplication(); });
    return 0;
}

void CChatThread::RunOwnApplication()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "Parlone";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The user may close every window and the library must still run; the loop ends on the quit
    // that Stop posts.
    app.setQuitOnLastWindowClosed(false);
    StartUi();
    // Set only after StartUi, so a Stop that waits for this pointer never cuts into a start-up. A
    // quit posted before exec stays queued until the loop takes it.
    ownApp_ = &app;
    app.exec();
    ownApp_ = nullptr;
    // Runs while app is still in scope, because the windows must be gone before their QApplication
    // is.
    StopUi();
}

void CChatThread::StartUi()
{
    if (!running_)
        return;  // stopped before the UI thread came to it
    dispatcher_ = std::make_unique<CChatWindowMsgHandle>(settings_);
    dispatcher_->StartThread();
    manager_ = std::make_unique<ManageChatWindow>();
    manager_->CreateChatWindow();
    CChatWindowMsgHandle* dispatcher = dispatcher_.get();
    ManageChatWindow* manager = manager_.get();
    manager->SetSendHandler([dispatcher](int kind, const QString& peer, const QString& content, int target, int ticket) {
        return dispatcher->HandleWindowRequest(kind, peer, content, target, ticket);
    });
    dispatcher->SetWindowFunction([manager](const std::string& packet) { manager->PushRecord(packet); });
    std::lock_guard<std::mutex> lock(bindLock_);
    post_ = [dispatcher](const _MESSAGE_ENTITY& request) { dispatcher->PostApiRequest(request); };
    chatObject_ = [manager](const QString& text) { manager->SetChatObjectText(text); };
}

void CChatThread::StopUi()
{
    {
        std::lock_guard<std::mutex> lock(bindLock_);
        post_ = nullptr;
        chatObject_ = nullptr;
    }
    // The dispatcher's thread calls this function under a lock, so once it is replaced no packet
    // is on its way into the manager destroyed next.
    if (dispatcher_)
        dispatcher_->SetWindowFunction(nullptr);
    // The manager goes first because its send handler holds a plain pointer to the dispatcher.
    manager_.reset();     // routes what is queued, ends its worker, closes the windows
    dispatcher_.reset();  // ends its thread, logs out and ends the IM SDK
}

int CChatThread::Stop()
{
    if (!running_)
        return 1;
    running_ = false;
    if (uiThread_.joinable()) {
        while (!ownApp_)
            std::this_thread::yield();  // its start-up is short: the loop is about to run
        QMetaObject::invokeMethod(ownApp_.load(), &QCoreApplication::quit, Qt::QueuedConnection);
        uiThread_.join();
        return 0;
    }
    QCoreApplication* host = QCoreApplication::instance();
    // On the host's own thread a queued shutdown could not run while this call waits for it, so it
    // is done directly.
    if (!host || host->thread() == QThread::currentThread()) {
        // With running_ already false, such a start-up returns at once and builds nothing.
        QCoreApplication::sendPostedEvents(host);  // a start-up still queued runs first
        StopUi();
        return 0;
    }
    // Shared with the queued call, so the promise still exists if the wait below gives up first.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> stopped = done->get_future();
    QMetaObject::invokeMethod(host, [this, done] {
        StopUi();
        done->set_value();
    }, Qt::QueuedConnection);
    return stopped.wait_for(std::chrono::milliseconds(kStopTimeoutMs)) == std::future_status::ready ? 0 : 1;
}

bool CChatThread::started() const
{
    std::lock_guard<std::mutex> lock(bindLock_);
    return static_cast<bool>(post_);
}

void CChatThread::Post(const _MESSAGE_ENTITY& request)
{
    std::function<void(const _MESSAGE_ENTITY&)> post;
    {
        std::lock_guard<std::mutex> lock(bindLock_);
        post = post_;
    }
    // A request that comes before start-up is done, or after shutdown, is dropped without notice.
    if (post)
        post(request);
}

bool CChatThread::SetChatObjectText(const QString& text)
{
    std::function<void(const QString&)> chatObject;
    {
        std::lock_guard<std::mutex> lock(bindLock_);
        chatObject = chatObject_;
    }
    if (!chatObject)
        return false;
    chatObject(text);
    return true;
}

}  // namespace parlone
