#pragma once
// The byte format of every record that crosses the library's threads: big-endian integers,
// strings with a 16-bit count, lists with a 32-bit count, at most 16384 bytes per packet.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace parlone {

constexpr size_t kPacketCapacity = 16384;

// Describes a failed fit or read; the packet code builds it for the status but never throws it.
class PacketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PacketWriter {
public:
    bool WriteUInt8(uint8_t value);
    bool WriteUInt16(uint16_t value);
    bool WriteInt32(int32_t value);
    bool WriteInt64(int64_t value);
    bool WriteString(const char* bytes, size_t count);
    bool WriteString(const std::string& text) { return WriteString(text.data(), text.size()); }
    bool WriteStringList(const std::vector<std::string>& list);

    const std::string& bytes() const { return buffer_; }
    int status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    bool Fits(size_t width, size_t extra = 0);
    bool AppendBigEndian(uint64_t value, size_t width);

    std::string buffer_;
    int status_ = 0;
    std::string error_;
};

class PacketReader {
public:
    explicit PacketReader(const std::string& packet) : packet_(packet) {}

    bool ReadUInt8(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadInt64(int64_t& value);
    bool ReadString(std::string& target);
    bool ReadStringList(std::vector<std::string>& target);

    size_t offset() const { return offset_; }
    int status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    bool Has(size_t width);
    bool ReadBigEndian(uint64_t& value, size_t width);

    const std::string& packet_;
    size_t offset_ = 0;
    int status_ = 0;
    std::string error_;
};

}  // namespace parlone
