#pragma once
// The dispatcher: its own thread takes the host's requests and the IM SDK's messages, signs in,
// turns received messages into records for the window manager and downloads received pictures.
// The chat windows' send and history requests run on the caller's (UI) thread.

#include "chat/CImClient.h"
#include "chat/ChatRecords.h"
#include "chat/ChatSettings.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace parlone {

// A message handle the library keeps; the last holder destroys it, so an anchor outlives the
// queue entry it came from.
class MessageRef {
public:
    explicit MessageRef(TIMMessageHandle handle) : handle_(handle) {}
    ~MessageRef() { if (handle_) DestroyTIMMessage(handle_); }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
    TIMMessageHandle get() const { return handle_; }

private:
    TIMMessageHandle handle_;
};

class CChatWindowMsgHandle {
public:
    using WindowFunction = std::function<void(const std::string& packet)>;

    // Thread messages of the dispatcher's loop.
    enum : int { kQuit = 0, kApiRequest = 1131, kNewMessages = 1132, kOwnProfile = 1133, kHistory = 1135 };
    static constexpr int kHistoryPage = 15;
    static constexpr size_t kMaxTextBytes = 8000;  // a longer text would not fit a record whole

    explicit CChatWindowMsgHandle(ChatSettings settings);
    ~CChatWindowMsgHandle();  // ends the thread, then releases the IM client
    CChatWindowMsgHandle(const CChatWindowMsgHandle&) = delete;
    CChatWindowMsgHandle& operator=(const CChatWindowMsgHandle&) = delete;

    void StartThread();
    void PostApiRequest(const _MESSAGE_ENTITY& request);
    void SetWindowFunction(WindowFunction function);

    // A chat window's request: 1 text, 2 pictures, 3 a face, 8 history. Sends carry the window's
    // target and ticket back in a kKindSendAccepted / kKindSendFailed record per IM message; the
    // result is how many IM messages were tried (each gets exactly one such record).
    int HandleWindowRequest(int kind, const QString& peer, const QString& content, int target, int ticket);

    bool signedIn() const { return signedIn_; }
    const std::string& pictureFolder() const { return pictureFolder_; }
    size_t anchorCount() const;

    // The SDK's callbacks, through the one process-wide dispatcher.
    void OnNewMessages(TIMMessageHandle* handles, uint32_t count);
    void OnLoginSucceeded();
    void OnLocalMessages(TIMMessageHandle* handles, uint32_t count);
    void OnSendOutcome(void* data, bool accepted);

private:
    struct SendTicket {
        int target = 0;
        int ticket = 0;
        std::string peer;
    };

    void ThreadProc();
    void PostThreadMessage(int message);
    void HandleApiRequest();
    void SignIn(const ChatLoginRecord& login);
    void ProcessMessages(bool history);
    void ConvertTextMessage(TIMMessageHandle message, TIMMsgElemHandle element, bool history,
                            const std::shared_ptr<MessageRef>& ref);
    void ConvertImageMessage(TIMMessageHandle message, TIMMsgElemHandle element, bool history,
                             const std::shared_ptr<MessageRef>& ref);
    void ConvertFaceMessage(TIMMessageHandle message, TIMMsgElemHandle element);
    void Emit(const ChatApiRecord& record);
    void KeepAnchor(const QString& peer, const std::shared_ptr<MessageRef>& ref, bool replace);
    void KeepSent(const QString& peer, TIMMessageHandle message);
    void* NewTicket(int target, int ticket, const std::string& peer);
    int SendImages(const QString& peer, const QString& content, int target, int ticket);
    void RequestHistory(const QString& peer);
    std::string CurrentPeer() const;

    const ChatSettings settings_;
    const std::string pictureFolder_;
    const std::string downloadHost_;
    std::atomic<bool> signedIn_{false};
    std::atomic<CImClient*> im_{nullptr};
    std::string ownAgent_;  // dispatcher thread only

    std::mutex requestLock_;
    std::deque<_MESSAGE_ENTITY> requests_;

    std::mutex queueLock_;
    std::deque<std::shared_ptr<MessageRef>> received_;

    mutable std::mutex conversationLock_;
    std::string currentPeer_;

    mutable std::mutex anchorLock_;
    std::map<QString, std::shared_ptr<MessageRef>> anchors_;

    std::mutex windowLock_;
    WindowFunction window_;

    std::mutex ticketLock_;
    intptr_t lastTicket_ = 0;
    std::map<intptr_t, SendTicket> tickets_;

    std::mutex loopLock_;
    std::condition_variable loopWake_;
    std::deque<int> loop_;
    std::thread thread_;
};

}  // namespace parlone
