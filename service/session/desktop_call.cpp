/*
 * Takes values one after another from a single reader, which the constructor first moves past the
 * head; callers must therefore ask for the arguments in wire order.
 */
#include "service/session/desktop_call.h"

#include "service/protocol/wire_encodings.h"

namespace quorvex {

// A negative length counts as 0, because the cast alone would turn -1 into a huge size.
desktop_call::desktop_call(const char* data, int32_t length)
    : reader_(data, length > 0 ? static_cast<size_t>(length) : 0)
{
    // Stops at the first failed read, leaving name_ empty.
    if (int32(msg_class_) && int32(id_)) text(name_);
}

bool desktop_call::text(std::string& out)
{
    const char* bytes = nullptr;
    size_t length = 0;
    if (!reader_.get_cstring(bytes, length)) return false;
    out.assign(bytes, length);
    return true;
}

bool desktop_call::int16(int16_t& out)
{
    uint16_t bits = 0;
    if (!wire::get_le(reader_, bits)) return false;
    out = static_cast<int16_t>(bits);
    return true;
}

bool desktop_call::int32(int32_t& out)
{
    uint32_t bits = 0;
    if (!wire::get_le(reader_, bits)) return false;
    out = static_cast<int32_t>(bits);
    return true;
}

}  // namespace quorvex
