#pragma once
// The arguments behind a call, answer or event head on the local control link: int32, int16, one
// byte and NUL-ended texts, little-endian, without padding or counts. The writer builds a whole
// datagram in a fixed buffer and refuses what would not fit; the reader never reads past the end.

#include "service/protocol/control_link_messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex {

class link_frame_writer {
public:
    static constexpr size_t kCapacity = 4096;

    // Starts the datagram with the head (class 31, 32 or 33; the id; the name).
    link_frame_writer(int32_t msg_class, int32_t id, const std::string& name);

    link_frame_writer& put_int32(int32_t value);
    link_frame_writer& put_int16(int16_t value);
    link_frame_writer& put_byte(uint8_t value);
    link_frame_writer& put_text(const std::string& text);  // the bytes and a NUL

    // False once something did not fit: then the datagram must not be sent.
    bool ok() const { return ok_; }
    const char* data() const { return buffer_.data(); }
    int32_t size() const { return static_cast<int32_t>(size_); }

private:
    void put(const void* bytes, size_t count);

    std::array<char, kCapacity> buffer_;
    size_t size_ = 0;
    bool ok_ = true;
};

class link_frame_reader {
public:
    // Reads the head; ok() is false when the datagram ends inside it.
    link_frame_reader(const char* data, int32_t length);

    bool ok() const { return ok_; }
    int32_t msg_class() const { return head_.msgClass; }
    int32_t id() const { return head_.msgType; }
    const std::string& name() const { return head_.name; }

    // Each is false, and the value untouched, when the datagram ends first.
    bool get_int32(int32_t& value);
    bool get_int16(int16_t& value);
    bool get_byte(uint8_t& value);
    bool get_text(std::string& text);
    size_t remaining() const { return length_ - offset_; }

private:
    bool get(void* bytes, size_t count);

    SIPCCMsg_OCXFuncHead head_;
    const char* data_;
    size_t length_;
    size_t offset_ = 0;
    bool ok_ = false;
};

}  // namespace quorvex
