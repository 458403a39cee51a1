#pragma once
// Owns the library's three windows and routes every record to them from a worker thread of its own;
// windows are touched only on their own (UI) thread, through queued calls.

#include "chat/ChatRecords.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace parlone {

class CBaseWindow;
class CMessageNotifyWindow;

class ManageChatWindow : public QObject {
    Q_OBJECT
public:
    // (kind, peer, content, the window's target, ticket) -> IM messages tried.
    using SendHandler = std::function<int(int, const QString&, const QString&, int, int)>;

    ManageChatWindow();
    ~ManageChatWindow() override;

    void CreateChatWindow();  // UI thread: the hidden windows and the worker
    void SetSendHandler(const SendHandler& handler);
    void PushRecord(const std::string& packet);      // any thread
    void SetChatObjectText(const QString& text);     // any thread
    void OpenConversation(int windowKind, const QString& peer);
    int CountVisibleChatWindows() const;
    void Stop();  // UI thread: routes what is queued, then ends the worker

    CBaseWindow* colleague() const { return colleague_.get(); }
    CBaseWindow* visitor() const { return visitor_.get(); }
    CMessageNotifyWindow* notify() const { return notify_.get(); }

private:
    void ThreadProc();
    void Route(const ChatApiRecord& record);
    void OnUi(std::function<void()> work);

    std::unique_ptr<CBaseWindow> colleague_;
    std::unique_ptr<CBaseWindow> visitor_;
    std::unique_ptr<CMessageNotifyWindow> notify_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<ChatApiRecord> queue_;
    std::thread worker_;
};

}  // namespace parlone
