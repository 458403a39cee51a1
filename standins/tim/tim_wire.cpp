/*
 * Carries JSON documents over a stream socket as a four-byte length followed by the text, and
 * checks what arrives. A sender hands a connected socket to send_frame. A receiver calls
 * frame_reader::fill and then next until it gives nothing, since one read can bring several frames
 * or just a piece of one. The fields of a document are then taken with read_field and read_list,
 * which report a wrong type through their result instead of throwing. The hex helpers turn raw
 * bytes into printable text and back.
 */
#include "standins/tim/tim_wire.h"

#include <json/reader.h>
#include <json/writer.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tim {

bool send_frame(int socket, const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string body = Json::writeString(builder, document);
    // Checked before the first byte goes out, so a refused document leaves the stream intact for
    // the next frame.
    if (body.size() > kMaxFrame)
        return false;
    const uint32_t length = htonl(static_cast<uint32_t>(body.size()));
    std::string frame(reinterpret_cast<const char*>(&length), 4);
    frame += body;
    size_t sent = 0;
    // send may take part of the frame, so the loop goes on from the first unsent byte.
    // MSG_NOSIGNAL makes a closed peer an error result here instead of a SIGPIPE that would end
    // the process. After a failure part of the frame may already be out, so the socket cannot
    // carry further frames.
    while (sent < frame.size()) {
        const ssize_t n = ::send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool frame_reader::fill(int socket)
{
    char chunk[16384];
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
    // Nothing was read, but the stream is still good: true means "go on", not "bytes arrived".
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0 || broken_)
        return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<Json::Value> frame_reader::next()
{
    if (buffer_.size() < 4)
        return std::nullopt;
    uint32_t length = 0;
    // Big-endian: bytes 00 00 01 02 give 1 * 256 + 2 = 258. The cast keeps a byte of 0x80 or more
    // from being sign-extended where char is signed.
    for (int i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<uint8_t>(buffer_[i]);
    if (length > kMaxFrame) {
        broken_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    // The length stays in the buffer and is read again on the next call, once fill has brought
    // more.
    if (buffer_.size() < 4 + length)
        return std::nullopt;
    const std::string body = buffer_.substr(4, length);
    // Removed before parsing, so a body that is not valid JSON is used up and the frame after it
    // can still be read.
    buffer_.erase(0, 4 + length);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &document, &errors) || !document.isObject())
        return Json::Value(Json::objectValue);  // an unreadable frame reads as one without an operation
    return document;
}

namespace {

// The field's value through `found`; false when `object` is not an object.
bool find_field(const Json::Value& object, const char* key, const Json::Value*& found)
{
    if (!object.isObject())
        return false;
    found = object.find(key, key + std::strlen(key));
    return true;
}

// `fits` is asked before `take`, because JsonCpp's as... calls throw on a value they cannot
// convert. A field that is present with a JSON null is not missing: it fails `fits` and gives
// false.
template <typename T, typename Fits, typename Take>
bool read_typed(const Json::Value& object, const char* key, T& out, Fits fits, Take take)
{
    const Json::Value* value = nullptr;
    if (!find_field(object, key, value))
        return false;
    if (!value)
        return true;
    if (!(value->*fits)())
        return false;
    out = static_cast<T>((value->*take)());
    return true;
}

}  // namespace

bool read_field(const Json::Value& object, const char* key, std::string& out)
{
    return read_typed(object, key, out, &Json::Value::isString, &Json::Value::asString);
}

bool read_field(const Json::Value& object, const char* key, bool& out)
{
    return read_typed(object, key, out, &Json::Value::isBool, &Json::Value::asBool);
}

// isInt tests the range too: 3000000000 is refused here but passes as uint32_t or int64_t.
bool read_field(const Json::Value& object, const char* key, int& out)
{
    return read_typed(object, key, out, &Json::Value::isInt, &Json::Value::asInt);
}

bool read_field(const Json::Value& object, const char* key, int64_t& out)
{
    return read_typed(object, key, out, &Json::Value::isInt64, &Json::Value::asInt64);
}

bool read_field(const Json::Value& object, const char* key, uint32_t& out)
{
    return read_typed(object, key, out, &Json::Value::isUInt, &Json::Value::asUInt);
}

// The result points into `object`, or to one shared empty array, so it must not be used after
// `object` is changed or destroyed.
const Json::Value* read_list(const Json::Value& object, const char* key)
{
    static const Json::Value empty(Json::arrayValue);
    const Json::Value* value = nullptr;
    if (!find_field(object, key, value))
        return nullptr;
    if (!value)
        return &empty;
    return value->isArray() ? value : nullptr;
}

std::string to_hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

// Reads lower-case digits, as to_hex writes them: "4a" gives 4 * 16 + 10 = 74. Any other character
// in a pair makes the whole result empty, not cut short.
std::string from_hex(const std::string& text)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// Splits at the last colon and tries the first IPv4 address found. The caller owns the returned
// descriptor and has to close it.
int connect_to(const std::string& host_and_port)
{
    const size_t colon = host_and_port.rfind(':');
    if (colon == std::string::npos)
        return -1;
    const std::string host = host_and_port.substr(0, colon);
    const std::string port = host_and_port.substr(colon + 1);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && ::connect(socket, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(socket);
        socket = -1;
    }
    freeaddrinfo(found);
    return socket;
}

}  // namespace tim
