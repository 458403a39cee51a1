/*
 * Fills or walks one datagram front to back, each side keeping a single position that a successful
 * put or get moves on. Fields carry no tags, so a reader has to ask for them in the order and with
 * the types in which they were put. The writer's failure is sticky, while a failed get leaves the
 * position where it was.
 */
#include "service/protocol/control_link_args.h"

#include "service/foundation/byte_order.h"

#include <cstring>

namespace quorvex {

link_frame_writer::link_frame_writer(int32_t msg_class, int32_t id, const std::string& name)
{
    SIPCCMsg_OCXFuncHead head(msg_class, id);
    head.name = name;
    // The length is tested before encoding, so an overlong head leaves the frame empty instead of
    // cut short.
    if (head.EncodedLength() > static_cast<int32_t>(kCapacity)) {
        ok_ = false;
        return;
    }
    std::unique_ptr<char[]> bytes;
    const int32_t n = head.Encode(bytes);
    put(bytes.get(), static_cast<size_t>(n));
}

void link_frame_writer::put(const void* bytes, size_t count)
{
    // Once ok_ is false even a short value is refused, so a frame never goes on after a gap. size_
    // never exceeds kCapacity, so the subtraction cannot wrap.
    if (!ok_ || count > kCapacity - size_) {
        ok_ = false;
        return;
    }
    std::memcpy(buffer_.data() + size_, bytes, count);
    size_ += count;
}

link_frame_writer& link_frame_writer::put_int32(int32_t value)
{
    char le[4];
    put_le32(le, static_cast<uint32_t>(value));
    put(le, sizeof le);
    return *this;
}

link_frame_writer& link_frame_writer::put_int16(int16_t value)
{
    // Unsigned, so that the shift brings in no sign bits: -2 becomes 0xFFFE and goes out as FE FF.
    const auto v = static_cast<uint16_t>(value);
    const char le[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    put(le, sizeof le);
    return *this;
}

link_frame_writer& link_frame_writer::put_byte(uint8_t value)
{
    put(&value, 1);
    return *this;
}

link_frame_writer& link_frame_writer::put_text(const std::string& text)
{
    put(text.c_str(), text.size() + 1);
    return *this;
}

link_frame_reader::link_frame_reader(const char* data, int32_t length)
    : data_(data), length_(length > 0 ? static_cast<size_t>(length) : 0)
{
    const int32_t consumed = head_.DecodeHead(data, static_cast<int32_t>(length_));
    ok_ = consumed >= 0 && static_cast<size_t>(consumed) <= length_;
    // After a bad head nothing remains, so the typed gets all fail.
    offset_ = ok_ ? static_cast<size_t>(consumed) : length_;
}

bool link_frame_reader::get(void* bytes, size_t count)
{
    if (count > length_ - offset_) return false;
    std::memcpy(bytes, data_ + offset_, count);
    offset_ += count;
    return true;
}

bool link_frame_reader::get_int32(int32_t& value)
{
    char le[4];
    if (!get(le, sizeof le)) return false;
    value = static_cast<int32_t>(get_le32(le));
    return true;
}

bool link_frame_reader::get_int16(int16_t& value)
{
    unsigned char le[2];
    if (!get(le, sizeof le)) return false;
    value = static_cast<int16_t>(le[0] | (le[1] << 8));
    return true;
}

bool link_frame_reader::get_byte(uint8_t& value) { return get(&value, 1); }

bool link_frame_reader::get_text(std::string& text)
{
    // The search is bounded by the bytes left, so a text without its NUL fails here and offset_
    // stays.
    const void* nul = std::memchr(data_ + offset_, '\0', length_ - offset_);
    if (nul == nullptr) return false;
    const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - (data_ + offset_));
    text.assign(data_ + offset_, n);
    offset_ += n + 1;
    return true;
}

}  // namespace quorvex
