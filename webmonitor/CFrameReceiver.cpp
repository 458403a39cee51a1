#include "webmonitor/CFrameReceiver.h"

#include <utility>
#include <vector>

namespace vigilox {

CFrameReceiver::CFrameReceiver(CMonitorSocket& socket, frame_handler on_frame, loss_handler on_lost)
    : socket_(socket), on_frame_(std::move(on_frame)), on_lost_(std::move(on_lost))
{
}

CFrameReceiver::~CFrameReceiver() { Stop(); }

void CFrameReceiver::ThreadProc()
{
    std::vector<char> buffer(kInitialBuffer, '\0');
    for (;;) {
        const int result = socket_.ReceiveFrame(buffer, std::nullopt, wake_fd());
        if (stopping()) return;  // a frame read after the owner let go is dropped
        if (result == CMonitorSocket::kEmptyFrame) continue;
        if (result < 0) {
            // A broken connection stays broken: tell the owner once and end.
            on_lost_();
            return;
        }
        on_frame_(std::string(buffer.data(), static_cast<size_t>(result)));
    }
}

}  // namespace vigilox
