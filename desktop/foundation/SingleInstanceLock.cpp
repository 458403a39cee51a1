#include "desktop/foundation/SingleInstanceLock.h"

#include "platform/named_mutex.h"

namespace {

constexpr uint32_t kShowWindow = 1;  // wparam: the show command, text: the window's title

}  // namespace

CSingleInstanceLock::CSingleInstanceLock() = default;
CSingleInstanceLock::~CSingleInstanceLock() = default;

bool CSingleInstanceLock::Lock(const std::string& name, int, const std::string& title, int show)
{
    name_ = name;
    auto mutex = std::make_unique<platform::named_mutex>(name);
    if (!mutex->try_lock()) {
        platform::channel_message request;
        request.message = kShowWindow;
        request.wparam = static_cast<uint64_t>(show);
        request.text = title;
        platform::window_channel::post(name, request);
        return false;
    }
    mutex_ = std::move(mutex);
    // Without the channel later starts cannot reach this one; they still end.
    requests_ = platform::channel_listener::open(name, [this](const platform::channel_message& message) {
        if (message.message == kShowWindow && on_show_) on_show_(message.text, static_cast<int>(message.wparam));
    });
    return true;
}
