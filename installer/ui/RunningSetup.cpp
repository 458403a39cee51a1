#include "installer/ui/RunningSetup.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>

namespace {

constexpr uint32_t kBringToFront = 1;

// The frame first, then the wizard and any box above it, so that they keep their order.
void RaiseWindows()
{
    QWidget* front = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isModal()) window->raise();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal() && window != front) window->raise();
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

}  // namespace

RunningSetup::RunningSetup(const std::vector<std::string>& lockPaths)
    : lock_(lockPaths), windowName_(std::filesystem::path(lockPaths.front()).stem().string())
{
    if (!lock_.Held()) return;
    // Without the channel no second setup can reach this one; it still says that this one runs.
    requests_ = platform::channel_listener::open(windowName_, [](const platform::channel_message& message) {
        if (message.message == kBringToFront) RaiseWindows();
    });
}

RunningSetup::~RunningSetup() = default;

void RunningSetup::BringRunningOneToFront() const
{
    platform::channel_message message;
    message.message = kBringToFront;
    platform::window_channel::post(windowName_, message);
}
