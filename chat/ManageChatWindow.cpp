/*
 * Carries records from whichever thread pushes them to the colleague, visitor and notification
 * windows. PushRecord decodes a packet into the queue, the worker in ThreadProc takes records out
 * in order, and Route hands each to its window or queues work for the UI thread through OnUi. The
 * mutex guards only the queue; the window pointers are read by the worker without it, so they must
 * be set before the worker starts and cleared after it has ended. CreateChatWindow therefore comes
 * first, then SetSendHandler, and Stop tears everything down in the reverse direction.
 */
#include "chat/ManageChatWindow.h"

#include "chat/ChatUtils.h"
#include "chat/windows/CMessageNotifyWindow.h"
#include "chat/windows/CWorkMateWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace parlone {

ManageChatWindow::ManageChatWindow() = default;

ManageChatWindow::~ManageChatWindow()
{
    Stop();
}

void ManageChatWindow::CreateChatWindow()
{
    // Each part is made only if absent, so a repeated call changes nothing and a call after Stop
    // builds everything again.
    if (!colleague_) {
        colleague_ = std::make_unique<CWorkMateWindow>();
        colleague_->hide();
    }
    if (!visitor_) {
        visitor_ = std::make_unique<CUserChatWindow>();
        visitor_->hide();
    }
    if (!notify_) {
        notify_ = std::make_unique<CMessageNotifyWindow>();
        notify_->hide();
        notify_->SetOpenHandler([this](int kind, const QString& peer) { OpenConversation(kind, peer); });
        notify_->SetVisibleCountHandler([this] { return CountVisibleChatWindows(); });
    }
    // Started last, because the worker reads the window pointers from its first record on.
    if (!worker_.joinable())
        worker_ = std::thread([this] { ThreadProc(); });
}

void ManageChatWindow::SetSendHandler(const SendHandler& handler)
{
    for (CBaseWindow* window : {colleague_.get(), visitor_.get()}) {
        // A window that does not exist yet is skipped and gets no handler later, so the windows
        // must be created before this call.
        if (!window)
            continue;
        const int target = window == colleague_.get() ? kTargetColleague : kTargetVisitor;
        // The handler is captured by value since the window keeps calling it after this method
        // returns; the window's own target is added so the receiver can tell the two apart.
        window->SetRequestHandler([handler, target](int kind, const QString& peer, const QString& content, int ticket) {
            return handler(kind, peer, content, target, ticket);
        });
    }
}

void ManageChatWindow::PushRecord(const std::string& packet)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        queue_.push_back(ReadApiRecord(packet));
    }
    wake_.notify_all();
}

void ManageChatWindow::OnUi(std::function<void()> work)
{
    // Queued even when the caller is on the UI thread, so the work runs later and must capture its
    // data by value.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void ManageChatWindow::SetChatObjectText(const QString& text)
{
    // Taken on the UI thread, where the windows read it.
    OnUi([this, text] {
        for (CBaseWindow* window : {colleague_.get(), visitor_.get()}) {
            if (window)
                window->SetChatObjectText(text);
        }
    });
}

void ManageChatWindow::ThreadProc()
{
    for (;;) {
        ChatApiRecord record;
        {
            std::unique_lock<std::mutex> lock(lock_);
            // The predicate covers both spurious wake-ups and records pushed before the wait
            // began. The lock is released before routing, so PushRecord is not held up by it.
            wake_.wait(lock, [this] { return !queue_.empty(); });
            record = std::move(queue_.front());
            queue_.pop_front();
        }
        // A target outside the range ends the worker. Stop relies on this: kTargetStop must stay
        // outside the range, or its join would not return.
        if (record.target < kTargetColleague || record.target > kTargetHideChats)
            return;
        // The notification window gets a copy of the traffic, whatever the record's target, before
        // the record is routed.
        if (notify_)
            notify_->PostRecord(record);
        Route(record);
    }
}

void ManageChatWindow::Route(const ChatApiRecord& record)
{
    switch (record.target) {
    case kTargetColleague:
        if (colleague_)
            colleague_->PostRecord(record);
        break;
    case kTargetVisitor:
        if (visitor_)
            visitor_->PostRecord(record);
        break;
    case kTargetNotify: {
        if (!notify_ || record.items.empty())
            break;
        // The show request travels packed in the first item; it is unpacked here so that the
        // queued call holds its own copy.
        const ChatShowRecord show = ReadShowRecord(record.items[0]);
        OnUi([this, show] {
            if (show.show)
                notify_->ShowAt(show.x, show.y, show.third, show.fourth);
            else
                notify_->hide();
        });
        break;
    }
    case kTargetOwnId: {
        const QString identifier = AnsiToWide(record.identifier);
        OnUi([this, identifier] {
            for (CBaseWindow* window : {colleague_.get(), visitor_.get()}) {
                if (window)
                    window->SetOwnIdentifier(identifier);
            }
        });
        break;
    }
    case kTargetHideChats:
        OnUi([this] {
            for (CBaseWindow* window : {colleague_.get(), visitor_.get()}) {
                if (window)
                    window->hide();
            }
        });
        break;
    default:
        break;
    }
}

void ManageChatWindow::OpenConversation(int windowKind, const QString& peer)
{
    // Kind 0 is the colleague window and 1 the visitor window; any other kind does nothing. The
    // windows are called directly, so this belongs on the UI thread.
    CBaseWindow* window = windowKind == 0 ? colleague_.get() : windowKind == 1 ? visitor_.get() : nullptr;
    if (!window)
        return;
    window->BringToFront();
    window->SwitchConversation(peer);
    if (notify_)
        notify_->SetCurrentPeer(WideToAnsi(peer));
}

int ManageChatWindow::CountVisibleChatWindows() const
{
    int count = 0;
    // The result runs from 0 to 2, as the notification window is not counted.
    for (CBaseWindow* window : {colleague_.get(), visitor_.get()})
        count += window && window->isVisible() ? 1 : 0;
    return count;
}

void ManageChatWindow::Stop()
{
    // Skipped when the worker has already ended, so the destructor may follow an explicit Stop.
    // The stop record goes to the back of the queue, so records pushed earlier are routed first.
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            ChatApiRecord stop;
            stop.target = kTargetStop;
            queue_.push_back(stop);
        }
        wake_.notify_all();
        worker_.join();
    }
    // Work the worker queued for the windows still runs before they go.
    QCoreApplication::sendPostedEvents(this);
    // Events posted to the windows themselves are delivered as well, after the manager's own and
    // before the windows are deleted.
    for (QObject* window : {static_cast<QObject*>(colleague_.get()), static_cast<QObject*>(visitor_.get()),
                            static_cast<QObject*>(notify_.get())}) {
        if (window)
            QCoreApplication::sendPostedEvents(window);
    }
    colleague_.reset();
    visitor_.reset();
    notify_.reset();
}

}  // namespace parlone
