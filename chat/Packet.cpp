/*
 * Packs values into a byte string and reads them back. The bytes carry no type marks, so a reader
 * must ask for the same types in the order they were written. A call that does not fit or finds
 * too little data returns false and sets a status of -1 with an error text, which later successes
 * do not clear. PacketReader only refers to its packet, so the string must outlive it.
 */
#include "chat/Packet.h"

namespace parlone {

bool PacketWriter::Fits(size_t width, size_t extra)
{
    if (buffer_.size() + width + extra <= kPacketCapacity)
        return true;
    status_ = -1;
    error_ = PacketError("buffer_.size() + (s) > max_capacity_").what();
    return false;
}

bool PacketWriter::AppendBigEndian(uint64_t value, size_t width)
{
    if (!Fits(width))
        return false;
    // Highest byte first: 0x1234 with width 2 is stored as 0x12, 0x34.
    for (size_t i = width; i-- > 0;)
        buffer_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return true;
}

bool PacketWriter::WriteUInt8(uint8_t value) { return AppendBigEndian(value, 1); }
bool PacketWriter::WriteUInt16(uint16_t value) { return AppendBigEndian(value, 2); }
bool PacketWriter::WriteInt32(int32_t value) { return AppendBigEndian(static_cast<uint32_t>(value), 4); }
bool PacketWriter::WriteInt64(int64_t value) { return AppendBigEndian(static_cast<uint64_t>(value), 8); }

bool PacketWriter::WriteString(const char* bytes, size_t count)
{
    if (count > 0xFFFF) {  // the count could not say it
        status_ = -1;
        error_ = PacketError("buffer_.size() + (s) > max_capacity_").what();
        return false;
    }
    if (!WriteUInt16(static_cast<uint16_t>(count)))
        return false;
    // The bytes need one byte more than themselves: the count stays without them otherwise.
    if (!Fits(count, 1))
        return false;
    buffer_.append(bytes, count);
    return true;
}

bool PacketWriter::WriteStringList(const std::vector<std::string>& list)
{
    // The count goes in before the texts, and a failure midway does not take back what was
    // written.
    if (!WriteInt32(static_cast<int32_t>(list.size())))
        return false;
    for (const std::string& text : list) {
        if (!WriteString(text))
            return false;
    }
    return true;
}

bool PacketReader::Has(size_t width)
{
    // offset_ never passes the packet's size, so the subtraction cannot wrap, while offset_ +
    // width might.
    if (packet_.size() - offset_ >= width)
        return true;
    status_ = -1;
    error_ = PacketError("size_ - offset_ < (s)").what();
    return false;
}

bool PacketReader::ReadBigEndian(uint64_t& value, size_t width)
{
    if (!Has(width))
        return false;
    value = 0;
    // The cast to uint8_t matters where char is signed: a byte of 0xFF would otherwise fill the
    // upper bits with ones.
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<uint8_t>(packet_[offset_ + i]);
    offset_ += width;
    return true;
}

bool PacketReader::ReadUInt8(uint8_t& value)
{
    uint64_t raw = 0;
    if (!ReadBigEndian(raw, 1))
        return false;
    value = static_cast<uint8_t>(raw);
    return true;
}

bool PacketReader::ReadUInt16(uint16_t& value)
{
    uint64_t raw = 0;
    if (!ReadBigEndian(raw, 2))
        return false;
    value = static_cast<uint16_t>(raw);
    return true;
}

bool PacketReader::ReadInt32(int32_t& value)
{
    uint64_t raw = 0;
    if (!ReadBigEndian(raw, 4))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(raw));
    return true;
}

bool PacketReader::ReadInt64(int64_t& value)
{
    uint64_t raw = 0;
    if (!ReadBigEndian(raw, 8))
        return false;
    value = static_cast<int64_t>(raw);
    return true;
}

bool PacketReader::ReadString(std::string& target)
{
    const size_t start = offset_;
    uint16_t count = 0;
    if (!ReadUInt16(count))
        return false;
    if (!Has(count)) {
        // Steps back over the count, so a failed read leaves the position where it was.
        offset_ = start;
        return false;
    }
    // Appends, so text already in the target stays in front.
    target.append(packet_, offset_, count);
    offset_ += count;
    return true;
}

bool PacketReader::ReadStringList(std::vector<std::string>& target)
{
    int32_t count = 0;
    if (!ReadInt32(count))
        return false;
    // A count of zero or less reads as an empty list. After a failure the texts read so far stay
    // in the target and the position is not restored.
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        if (!ReadString(text))
            return false;
        target.push_back(std::move(text));
    }
    return true;
}

}  // namespace parlone
