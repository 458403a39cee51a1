/*
 * Listens on a TCP socket and passes framed JSON messages between signed-in clients, keeping
 * messages, conversations and pictures in memory. One thread runs the poll loop: it accepts
 * clients, takes whole frames from their readers and hands each to serve, which answers it on the
 * same socket. A message sent by a client or injected by the owner takes the same path, store and
 * then deliver. A client can sign in only with a signature that issue_signature gave out before.
 * mutex_ guards the shared maps and settings, send_mutex_ the writing of frames, and neither is
 * held while the other is taken.
 */
#include "standins/tim/im_relay.h"

#include "standins/tim/tim_wire.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace tim {
namespace {

constexpr size_t kMaxHistoryAnswer = 100;

// The IM service's picture types.
int picture_type(const std::string& name)
{
    // Without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is taken as the
    // extension. "cat.jpeg" gives 1, and a name that matches none of the four gives 0.
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "jpg" || extension == "jpeg")
        return 1;
    if (extension == "gif")
        return 2;
    if (extension == "png")
        return 3;
    if (extension == "bmp")
        return 4;
    return 0;
}

// Only letters, digits, dots and dashes of a sender's file name reach an address.
std::string safe_name(const std::string& name)
{
    std::string safe;
    // The part after the last slash or backslash is filtered: "C:\pics\my cat.png" becomes
    // "mycat.png". The cast is needed because isalnum is undefined for a negative char, which the
    // bytes of UTF-8 names can be.
    for (char c : name.substr(name.find_last_of("/\\") + 1)) {
        if (isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
            safe.push_back(c);
    }
    return safe.empty() ? "picture" : safe;
}

}  // namespace

// All or nothing: one item with an unreadable field refuses the whole list, and so does a null
// list, while an empty list gives an empty vector. The five fields are read from each item
// whatever its type, so a text element must carry them too.
std::optional<std::vector<im_relay::sent_element>> im_relay::read_elements(const Json::Value* list)
{
    if (!list)
        return std::nullopt;
    std::vector<im_relay::sent_element> elements;
    for (const Json::Value& item : *list) {
        sent_element element;
        if (!read_field(item, "type", element.type) || !read_field(item, "text", element.text) ||
            !read_field(item, "index", element.index) || !read_field(item, "name", element.name) ||
            !read_field(item, "data", element.data))
            return std::nullopt;
        elements.push_back(std::move(element));
    }
    return elements;
}

im_relay::im_relay(relay_settings settings) : settings_(std::move(settings))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a restarted relay bind its port again while connections of the previous run still
    // linger in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    inet_pton(AF_INET, settings_.address.c_str(), &address.sin_addr);
    // A failed socket call is caught here too: the test for a negative descriptor comes first and
    // stops bind and listen from being tried.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("im relay cannot listen on " + settings_.address + ":" +
                                 std::to_string(settings_.port));
    }
    // With port 0 in the settings the kernel picks a free port, so the real one is read back from
    // the socket.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("im relay cannot make its wake pipe");
    // Started last, because run uses the listener and the wake pipe at once.
    thread_ = std::thread([this] { run(); });
}

im_relay::~im_relay()
{
    // The flag is set before the byte is written, so that the loop finds it when the pipe wakes
    // poll. The descriptors are closed only after the join, when the thread no longer polls them.
    stop_ = true;
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (const auto& [socket, identifier] : clients_)
        ::close(socket);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void im_relay::set_picture_base(const std::string& base)
{
    // store reads the base under the same lock on the relay's thread. Messages already stored keep
    // the address they were given.
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.picture_base = base;
}

// Makes 32 random hex digits and keeps them as the identifier's only valid signature; an earlier
// one stops working for new logins. Clients already signed in stay so, since serve checks the
// signature only at login.
std::string im_relay::issue_signature(const std::string& identifier)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string signature;
    for (int i = 0; i < 32; ++i)
        signature.push_back(digits[random() % 16]);
    std::lock_guard<std::mutex> lock(mutex_);
    signatures_[identifier] = signature;
    return signature;
}

// Runs on the caller's thread, beside the relay's own; the locks in store and deliver keep the two
// apart.
void im_relay::inject(const std::string& from, const std::string& to, const Json::Value& elements)
{
    const auto read = read_elements(&elements);
    if (!read) {
        std::fprintf(stderr, "im relay: a malformed message to inject is dropped\n");
        return;
    }
    deliver(store(from, to, *read));
}

std::optional<std::string> im_relay::picture(const std::string& path) const
{
    // The key is the path without the picture base, as store builds it. The bytes are returned as
    // a copy, so the caller needs no lock.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pictures_.find(path);
    if (found == pictures_.end())
        return std::nullopt;
    return found->second;
}

std::vector<Json::Value> im_relay::carried() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return carried_;
}

bool im_relay::online(const std::string& identifier) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is keyed by socket, so a name has to be searched for, and one identifier may be
    // signed in on several sockets.
    for (const auto& [socket, name] : clients_) {
        if (name == identifier)
            return true;
    }
    return false;
}

void im_relay::run()
{
    // Only this thread touches the readers, so they need no lock; clients_ holds the same sockets
    // for the other threads.
    std::map<int, frame_reader> readers;
    while (!stop_) {
        // Rebuilt each round: slot 0 is the wake pipe, slot 1 the listener, and clients start at
        // 2. A client accepted in this round is first polled in the next.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [socket, reader] : readers)
            watched.push_back({socket, POLLIN, 0});
        // An interrupted poll comes back here as an error; going round again also tests stop_.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                readers[client];
                std::lock_guard<std::mutex> lock(mutex_);
                // Enters the socket with an empty identifier, which means not signed in.
                clients_[client];
            }
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int socket = watched[i].fd;
            frame_reader& reader = readers[socket];
            bool open = reader.fill(socket);
            // One read may bring several frames, so they are served until the reader has no
            // further one. No frame means either that more bytes must come or that the stream is
            // broken, and only the latter closes the client.
            while (open) {
                const std::optional<Json::Value> request = reader.next();
                if (!request) {
                    open = !reader.broken();
                    break;
                }
                if (!serve(socket, *request)) {
                    std::fprintf(stderr, "im relay: a malformed frame, the client is closed\n");
                    open = false;
                }
            }
            if (!open) {
                readers.erase(socket);
                std::lock_guard<std::mutex> lock(mutex_);
                // The entry goes before the socket is closed, since the kernel may give the same
                // number to the next client, which must not inherit the identifier.
                clients_.erase(socket);
                ::close(socket);
            }
        }
    }
}

// False means a malformed request, on which run closes the client. A request that is well formed
// but refused is answered with ok false and the connection stays.
bool im_relay::serve(int socket, const Json::Value& request)
{
    std::string op;
    int64_t seq = 0;
    if (!read_field(request, "op", op) || !read_field(request, "seq", seq))
        return false;
    Json::Value answer(Json::objectValue);
    answer["op"] = op;
    answer["seq"] = static_cast<Json::Int64>(seq);
    std::string identifier;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The sender is the identifier kept for the socket, never one named in the request, so a
        // client sends and reads history only under the name it signed in with.
        identifier = clients_[socket];
    }
    if (op == "login") {
        std::string id, app_id_text, type, signature;
        uint32_t app = 0;
        if (!read_field(request, "id", id) || !read_field(request, "app", app) ||
            !read_field(request, "appid", app_id_text) || !read_field(request, "type", type) ||
            !read_field(request, "sig", signature))
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        const auto issued = signatures_.find(id);
        // The app id must match as a number and as text. An empty id is refused because an empty
        // identifier stands for a client that is not signed in. The lookup is tested before issued
        // is dereferenced.
        const bool ok = app == settings_.app_id && app_id_text == std::to_string(settings_.app_id) &&
                        type == settings_.account_type && issued != signatures_.end() && !id.empty() &&
                        signature == issued->second;
        answer["ok"] = ok;
        if (ok)
            clients_[socket] = id;
    } else if (identifier.empty()) {
        answer["ok"] = false;  // nothing but signing in before one is signed in
    } else if (op == "send") {
        std::string to;
        const auto elements = read_elements(read_list(request, "elems"));
        if (!read_field(request, "to", to) || !elements)
            return false;
        const Json::Value message = store(identifier, to, *elements);
        answer["ok"] = !to.empty();
        answer["time"] = message["time"];
        answer["id"] = message["id"];
        // Clients not signed in have an empty identifier, so an empty recipient would match them
        // in deliver. The event goes out before the sender's answer.
        if (!to.empty())
            deliver(message);
    } else if (op == "history") {
        std::string peer;
        int count = 0;
        int64_t before = 0;
        if (!read_field(request, "peer", peer) || !read_field(request, "count", count) ||
            !read_field(request, "before", before))
            return false;
        answer["ok"] = true;
        answer["msgs"] = history(identifier, peer, count, before);
    } else {
        answer["ok"] = false;
    }
    // An injected message may be written to this socket from another thread; the lock keeps the
    // two frames from mixing. It is taken only now because deliver takes it as well.
    std::lock_guard<std::mutex> lock(send_mutex_);
    send_frame(socket, answer);
    return true;
}

// Takes mutex_ itself, so callers must not hold it. The id is drawn and the message appended under
// one hold, so ids rise along each conversation, which history relies on.
Json::Value im_relay::store(const std::string& from, const std::string& to, const std::vector<sent_element>& elements)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    Json::Value message(Json::objectValue);
    message["from"] = from;
    message["to"] = to;
    message["time"] = static_cast<Json::UInt>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    message["elems"] = Json::Value(Json::arrayValue);
    std::lock_guard<std::mutex> lock(mutex_);
    message["id"] = static_cast<Json::Int64>(next_id_++);
    for (const sent_element& element : elements) {
        Json::Value kept(Json::objectValue);
        kept["type"] = element.type;
        if (element.type == 1) {
            kept["text"] = element.text;
        } else if (element.type == 6) {
            kept["index"] = element.index;
        } else if (element.type == 2) {
            const std::string bytes = from_hex(element.data);
            const std::string name = safe_name(element.name);
            // Message 7 with "cat.png" gets "/pic/7/cat.png"; the id keeps equal names of
            // different messages apart.
            const std::string path = "/pic/" + message["id"].asString() + "/" + name;
            pictures_[path] = bytes;
            int width = 0;
            int height = 0;
            int channels = 0;
            stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                  &width, &height, &channels);
            Json::Value image(Json::objectValue);
            image["type"] = picture_type(name);
            image["width"] = width;
            image["height"] = height;
            image["size"] = static_cast<Json::UInt>(bytes.size());
            image["url"] = settings_.picture_base + path;
            kept["images"].append(image);
        } else {
            // An element of another type is left out of the message without refusing the rest.
            continue;
        }
        message["elems"].append(kept);
    }
    // Ordering the two names gives both directions one key: a message from bob to alice and its
    // reply both land under (alice, bob).
    histories_[std::minmax(from, to)].push_back(message);
    carried_.push_back(message);
    return message;
}

void im_relay::deliver(const Json::Value& message)
{
    Json::Value event(Json::objectValue);
    event["op"] = "msg";
    event["msg"] = message;
    // The sockets are collected under mutex_ and written to after it is released, so a slow client
    // does not hold up those who need the maps.
    std::vector<int> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [socket, identifier] : clients_) {
            if (identifier == message["to"].asString())
                targets.push_back(socket);
        }
    }
    std::lock_guard<std::mutex> lock(send_mutex_);
    for (int socket : targets)
        send_frame(socket, event);
}

Json::Value im_relay::history(const std::string& a, const std::string& b, int count, int64_t before) const
{
    Json::Value messages(Json::arrayValue);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = histories_.find(std::minmax(a, b));
    if (found == histories_.end())
        return messages;
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // number; a count of 250 is cut to 100.
    const size_t wanted = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), kMaxHistoryAnswer);
    // Newest first, so that the batch ends with its oldest message.
    for (auto it = found->second.rbegin(); it != found->second.rend() && messages.size() < wanted; ++it) {
        // With before 0 the batch starts at the newest message; otherwise only smaller ids count.
        // For ids 1 to 5, before 4 and count 2 give 3 and 2, and asking again with before 2 gives
        // 1.
        if (before == 0 || (*it)["id"].asInt64() < before)
            messages.append(*it);
    }
    return messages;
}

}  // namespace tim
