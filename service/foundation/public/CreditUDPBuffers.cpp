/*
 * Keeps returned buffers in a mutex-guarded list and hands out the latest one first.
 */
#include "service/foundation/public/CreditUDPBuffers.h"

namespace CreditUDP {

buffer_ptr buffer_pool::take()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            buffer_ptr buffer = std::move(free_.back());
            free_.pop_back();
            return buffer;
        }
    }
    // Allocates after the lock is released, so other threads are not held up.
    return std::make_unique<CSocketMemoryBuffer>();
}

void buffer_pool::give(buffer_ptr buffer)
{
    if (!buffer) return;
    // Only the length is reset; data keeps its old bytes.
    buffer->length = 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
}

}  // namespace CreditUDP
