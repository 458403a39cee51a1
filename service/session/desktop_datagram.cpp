/*
 * Appends each value through one writer once fits() has agreed, and returns the object so that
 * calls chain; complete() tells at the end whether the result may be sent.
 */
#include "service/session/desktop_datagram.h"

#include "service/protocol/wire_encodings.h"

#include <cstring>

namespace quorvex {

desktop_datagram::desktop_datagram(int32_t msg_class, int32_t id, const std::string& name)
{
    int32(msg_class).int32(id).text(name);
}

bool desktop_datagram::fits(size_t n)
{
    // complete_ does not go back to true: with 3 bytes left an int32 is refused, and so is an
    // int16 after it, which would otherwise land in the wrong place.
    if (n > writer_.room()) complete_ = false;
    return complete_;
}

desktop_datagram& desktop_datagram::int32(int32_t value)
{
    if (fits(sizeof value)) wire::put_le(writer_, static_cast<uint32_t>(value));
    return *this;
}

desktop_datagram& desktop_datagram::int16(int16_t value)
{
    if (fits(sizeof value)) wire::put_le(writer_, static_cast<uint16_t>(value));
    return *this;
}

desktop_datagram& desktop_datagram::byte(uint8_t value)
{
    if (fits(1)) writer_.put(&value, 1);
    return *this;
}

desktop_datagram& desktop_datagram::text(const std::string& value)
{
    // Measured up to the first NUL, since a reader would take an embedded one as the end of the
    // text.
    const size_t length = std::strlen(value.c_str());
    if (fits(length + 1)) writer_.put(value.c_str(), length + 1);
    return *this;
}

}  // namespace quorvex
