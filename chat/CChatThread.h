#pragma once
// The library object: starts and stops the UI thread (the host's Qt GUI thread when the host has a
// QApplication, else a thread of the library's own that owns the only one), which builds the
// dispatcher and the window manager and binds them together.

#include "chat/ChatRecords.h"
#include "chat/ChatSettings.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QApplication;

namespace parlone {

class CChatWindowMsgHandle;
class ManageChatWindow;

class CChatThread {
public:
    static constexpr int kStopTimeoutMs = 15000;

    explicit CChatThread(ChatSettings settings);
    ~CChatThread();

    int Start();  // 1 when already running
    int Stop();   // 1 when not running; waits until the UI thread has shut the library down
    bool running() const { return running_; }
    bool started() const;  // the UI thread finished its start-up
    void Post(const _MESSAGE_ENTITY& request);
    bool SetChatObjectText(const QString& text);
    const ChatSettings& settings() const { return settings_; }
    // For the host program and tests: the windows, while the library runs (UI thread only).
    ManageChatWindow* manager() const { return manager_.get(); }
    CChatWindowMsgHandle* dispatcher() const { return dispatcher_.get(); }

private:
    void StartUi();
    void StopUi();
    void RunOwnApplication();

    const ChatSettings settings_;
    std::atomic<bool> running_{false};
    std::thread uiThread_;  // only when the library owns the QApplication
    std::atomic<QApplication*> ownApp_{nullptr};

    mutable std::mutex bindLock_;
    std::function<void(const _MESSAGE_ENTITY&)> post_;
    std::function<void(const QString&)> chatObject_;

    std::unique_ptr<CChatWindowMsgHandle> dispatcher_;
    std::unique_ptr<ManageChatWindow> manager_;
};

}  // namespace parlone
