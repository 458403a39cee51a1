#pragma once
// Reads frame after frame from the monitor server on its own thread and hands each payload, and the
// loss of the connection (once), to its owner's callbacks. Empty frames are keep-alives.

#include "webmonitor/CMonitorSocket.h"
#include "webmonitor/CWorkerThread.h"

#include <functional>
#include <string>

namespace vigilox {

class CFrameReceiver : public CWorkerThread {
public:
    using frame_handler = std::function<void(std::string payload)>;
    using loss_handler = std::function<void()>;

    // The callbacks run on the receiver's thread.
    CFrameReceiver(CMonitorSocket& socket, frame_handler on_frame, loss_handler on_lost);
    ~CFrameReceiver() override;

private:
    void ThreadProc() override;

    static constexpr size_t kInitialBuffer = 32768;

    CMonitorSocket& socket_;
    frame_handler on_frame_;
    loss_handler on_lost_;
};

}  // namespace vigilox
