#include "desktop/foundation/DownloadNotifier.h"

namespace tambra {

void DownloadNotifier::notify(uint32_t message, uint32_t wparam, int64_t lparam)
{
    // Queued to this object: dropped by Qt when the object is gone before the event runs.
    QMetaObject::invokeMethod(
        this, [this, message, wparam, lparam] { emit notified(message, wparam, lparam); }, Qt::QueuedConnection);
}

}  // namespace tambra
