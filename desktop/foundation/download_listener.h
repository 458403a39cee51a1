#pragma once
// Where a download reports to. Notifications arrive on the downloading thread: an implementation only
// hands them on and never waits for another thread (DownloadNotifier queues them to its own).

#include <cstdint>

namespace tambra {

class download_listener {
public:
    virtual ~download_listener() = default;
    // message: the number the owner chose; wparam and lparam as CDownloadFile documents them.
    virtual void notify(uint32_t message, uint32_t wparam, int64_t lparam) = 0;
};

}  // namespace tambra
