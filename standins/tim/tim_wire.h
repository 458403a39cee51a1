#pragma once
// The link between the IM SDK stand-in and its relay: frames of a 32-bit big-endian length and a
// JSON document, over TCP on loopback.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tim {

constexpr uint32_t kMaxFrame = 8 * 1024 * 1024;  // a picture travels inside its frame

// Sends one frame whole; false when the peer is gone.
bool send_frame(int socket, const Json::Value& document);

// Collects bytes of a stream and gives back whole frames.
class frame_reader {
public:
    // Reads what the socket has; false when the peer closed or sent a frame too large.
    bool fill(int socket);
    std::optional<Json::Value> next();
    // A frame longer than kMaxFrame was announced: the stream cannot be read on.
    bool broken() const { return broken_; }

private:
    std::string buffer_;
    bool broken_ = false;
};

// Typed reads of a frame's fields that never throw, for frames come from another process. A
// missing field leaves `out` as it is; a field of another type, a number out of the type's range,
// or an `object` that is not one gives false: the frame is malformed.
bool read_field(const Json::Value& object, const char* key, std::string& out);
bool read_field(const Json::Value& object, const char* key, bool& out);
bool read_field(const Json::Value& object, const char* key, int& out);
bool read_field(const Json::Value& object, const char* key, int64_t& out);
bool read_field(const Json::Value& object, const char* key, uint32_t& out);
// The field's array (an empty one when it is missing); nullptr when it is there as another type.
const Json::Value* read_list(const Json::Value& object, const char* key);

std::string to_hex(const std::string& bytes);
std::string from_hex(const std::string& text);

// A TCP connection to host:port on loopback or elsewhere; -1 when it cannot be made.
int connect_to(const std::string& host_and_port);

}  // namespace tim
