#include "desktop/foundation/SingleInstanceLock.h"

#include "platform/named_mutex.h"

CSingleInstanceLock::CSingleInstanceLock() = default;
CSingleInstanceLock::~CSingleInstanceLock() = default;

bool CSingleInstanceLock::Lock(const std::string& name, int, const std::string&, int)
{
    name_ = name;
    auto mutex = std::make_unique<platform::named_mutex>(name);
    if (!mutex->try_lock()) return false;
    mutex_ = std::move(mutex);
    return true;
}
