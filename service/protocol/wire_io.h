#pragma once
// Bounded byte cursors over one message's buffer. A reader never reads past the received
// length: the first read that would stops it for good and marks the message malformed.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvex::wire {

class writer {
public:
    writer(char* data, size_t size) : pos_(data), end_(data + size) {}

    void put(const void* bytes, size_t n)
    {
        if (n > room()) return;  // sizes come from EncodedLength: cannot happen for a sound codec
        std::memcpy(pos_, bytes, n);
        pos_ += n;
    }
    size_t room() const { return static_cast<size_t>(end_ - pos_); }
    char* position() { return pos_; }
    void skip(size_t n) { pos_ += n <= room() ? n : room(); }

private:
    char* pos_;
    char* end_;
};

class reader {
public:
    reader(const char* data, size_t size) : begin_(data), pos_(data), end_(data + size) {}

    bool get(void* bytes, size_t n)
    {
        if (!ok_ || n > remaining()) return fail();
        std::memcpy(bytes, pos_, n);
        pos_ += n;
        return true;
    }
    // Bytes up to the next NUL; the cursor moves past the NUL.
    bool get_cstring(const char*& text, size_t& length)
    {
        if (!ok_) return false;
        const void* nul = std::memchr(pos_, '\0', remaining());
        if (!nul) return fail();
        text = pos_;
        length = static_cast<size_t>(static_cast<const char*>(nul) - pos_);
        pos_ += length + 1;
        return true;
    }
    bool take(const char*& bytes, size_t n)
    {
        if (!ok_ || n > remaining()) return fail();
        bytes = pos_;
        pos_ += n;
        return true;
    }

    size_t remaining() const { return static_cast<size_t>(end_ - pos_); }
    size_t consumed() const { return static_cast<size_t>(pos_ - begin_); }
    const char* position() const { return pos_; }
    bool ok() const { return ok_; }
    bool fail()
    {
        ok_ = false;
        return false;
    }

private:
    const char* begin_;
    const char* pos_;
    const char* end_;
    bool ok_ = true;
};

}  // namespace quorvex::wire
