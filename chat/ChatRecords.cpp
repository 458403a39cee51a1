/*
 * Turns each record into a packet and back through PacketWriter and PacketReader. The order of the
 * calls is the format: no field names are written here, so each writer and its reader must list
 * the same fields in the same order and change together. Readers return a record even from a short
 * packet and do not report the failure.
 */
#include "chat/ChatRecords.h"

#include "chat/Packet.h"

namespace parlone {

std::string WriteShowRecord(const ChatShowRecord& record)
{
    PacketWriter writer;
    for (int32_t value : {record.recordKind, record.show, record.x, record.y, record.third, record.fourth})
        writer.WriteInt32(value);
    return writer.bytes();
}

ChatShowRecord ReadShowRecord(const std::string& packet)
{
    ChatShowRecord record;
    PacketReader reader(packet);
    // Every field is attempted whatever the earlier reads returned, unlike the chained reads of
    // the other records.
    for (int32_t* field : {&record.recordKind, &record.show, &record.x, &record.y, &record.third, &record.fourth})
        reader.ReadInt32(*field);
    return record;
}

std::string WriteLoginRecord(const ChatLoginRecord& record)
{
    PacketWriter writer;
    // The unsigned id travels as a signed 32-bit value and is cast back on reading: 3000000000 is
    // written as -1294967296 and comes back as 3000000000.
    writer.WriteInt32(static_cast<int32_t>(record.sdkAppId));
    writer.WriteString(record.accountType);
    writer.WriteString(record.appIdAt3rd);
    writer.WriteString(record.identifier);
    writer.WriteString(record.reserved1);
    writer.WriteString(record.reserved2);
    writer.WriteInt64(record.reserved3);
    return writer.bytes();
}

ChatLoginRecord ReadLoginRecord(const std::string& packet)
{
    ChatLoginRecord record;
    PacketReader reader(packet);
    int32_t appId = 0;
    if (reader.ReadInt32(appId))
        record.sdkAppId = static_cast<uint32_t>(appId);
    // The chain stops at the first failed read, so later fields keep their defaults and are not
    // filled from the wrong place in the packet.
    reader.ReadString(record.accountType) && reader.ReadString(record.appIdAt3rd) &&
        reader.ReadString(record.identifier) && reader.ReadString(record.reserved1) &&
        reader.ReadString(record.reserved2) && reader.ReadInt64(record.reserved3);
    return record;
}

bool WriteApiRecord(const ChatApiRecord& record, std::string& packet)
{
    PacketWriter writer;
    // The packet order differs from the declaration order: target comes first and history follows
    // the items.
    writer.WriteInt32(record.target);
    writer.WriteInt32(record.kind);
    writer.WriteString(record.identifier);
    writer.WriteString(record.time);
    writer.WriteStringList(record.items);
    writer.WriteUInt8(record.history ? 1 : 0);
    writer.WriteString(record.current);
    writer.WriteString(record.label);
    // The packet is handed over even when the result is false, so the caller must test the result
    // to tell a cut record from a whole one.
    packet = writer.bytes();
    return writer.status() == 0;
}

// Drops the fit result; callers that must know whether the record was cut need the two-argument
// form.
std::string WriteApiRecord(const ChatApiRecord& record)
{
    std::string packet;
    WriteApiRecord(record, packet);
    return packet;
}

ChatApiRecord ReadApiRecord(const std::string& packet)
{
    ChatApiRecord record;
    PacketReader reader(packet);
    // Starts at 0, so a packet that ends before this byte reads as not history.
    uint8_t history = 0;
    reader.ReadInt32(record.target) && reader.ReadInt32(record.kind) && reader.ReadString(record.identifier) &&
        reader.ReadString(record.time) && reader.ReadStringList(record.items) && reader.ReadUInt8(history) &&
        reader.ReadString(record.current) && reader.ReadString(record.label);
    record.history = history != 0;
    return record;
}

std::string WriteImageRecord(const ChatImageRecord& record)
{
    PacketWriter writer;
    // Height goes before width, here and in the reader; swapping them on one side would exchange
    // the two without any error.
    for (int32_t value : {record.type, record.height, record.width, record.size})
        writer.WriteInt32(value);
    writer.WriteString(record.url);
    writer.WriteString(record.path);
    writer.WriteUInt8(record.downloaded ? 1 : 0);
    return writer.bytes();
}

ChatImageRecord ReadImageRecord(const std::string& packet)
{
    ChatImageRecord record;
    PacketReader reader(packet);
    uint8_t downloaded = 0;
    reader.ReadInt32(record.type) && reader.ReadInt32(record.height) && reader.ReadInt32(record.width) &&
        reader.ReadInt32(record.size) && reader.ReadString(record.url) && reader.ReadString(record.path) &&
        reader.ReadUInt8(downloaded);
    // Any nonzero byte means true; a packet cut before it leaves the picture marked as not
    // downloaded.
    record.downloaded = downloaded != 0;
    return record;
}

void ClearApiRecord(ChatApiRecord& record)
{
    // Assigning a fresh record also resets fields added to the structure later.
    record = ChatApiRecord{};
}

}  // namespace parlone
