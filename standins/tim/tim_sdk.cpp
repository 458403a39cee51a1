// The SDK side of the IM stand-in: the C functions the chat library calls, over one connection to
// the relay. Callbacks run on the SDK's own thread; handles live in a registry so that a handle used
// after its callback, or never destroyed, shows up.

#include "standins/tim/tim_c.h"
#include "standins/tim/tim_wire.h"

#include "platform/file_streams.h"

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kDefaultServer = "127.0.0.1:6002";
// 4,194,304 bytes. SendMsg accepts a picture of exactly this size and refuses one that is a byte
// longer.
constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;

struct Image {
    int type = 0;
    uint32_t height = 0, width = 0, size = 0;
    std::string url;
};

// One struct serves all three kinds; type tells which fields count. Text uses text, a face uses
// face, a picture to be sent uses path, and a picture from the relay uses images. ToMessage never
// fills path.
struct Element {
    int type = 0;
    std::string text;  // UTF-8
    int face = 0;
    std::string path;
    std::vector<std::shared_ptr<Image>> images;
};

// id and time stay 0 in a message built by the caller until the relay has answered its send.
// Elements are held by shared pointer, so a handle from GetElem refers to the message's own
// element, not to a copy.
struct Message {
    int64_t id = 0;
    std::string sender;
    uint32_t time = 0;
    std::vector<std::shared_ptr<Element>> elements;
};

struct Conversation {
    std::string peer;
};

// The relay's answer to a request, its fields read with their types checked.
struct Answer {
    // The defaults describe a failure: Answer{} stands for a request that got no usable answer,
    // and its code of -1 is what OnError then receives.
    bool ok = false;
    int code = -1;
    int64_t id = 0;
    uint32_t time = 0;
    std::vector<std::shared_ptr<Message>> messages;  // of a history request
};

using Done = std::function<void(const Answer&)>;

std::shared_ptr<Message> ToMessage(const Json::Value& value);
std::optional<Answer> ToAnswer(const Json::Value& frame);

// Recorded with each handle because the C interface passes plain void pointers; Sdk::Get compares
// it before casting the object back to its type.
enum class Kind { message, element, conversation, image };

struct Entry {
    Kind kind;
    // A shared_ptr<void> made from a typed one keeps the right deleter, so erasing the entry
    // destroys a Message, Element, Conversation or Image correctly, unless something else still
    // holds it.
    std::shared_ptr<void> object;
    bool owned;  // created or cloned by the caller, who must destroy it
    void* parent;  // the message an element or picture handle was taken from; it goes with it
};

// Joins the caller's threads to one SDK thread that reads the socket and runs the callbacks.
// Request files a completion under a sequence number and sends the frame; Receive and Take match
// the answer to it, and Answered queues the completion for RunJobs. Caller threads never run a
// completion themselves: they Post it and wake the poll through an eventfd. Separate mutexes guard
// the link, the pending requests, the job queue and the handles, and none of them is held while a
// callback runs.
class Sdk {
public:
    ~Sdk() { Stop(); }

    // The eventfd and the flag must be set before the thread starts: Run tests running_ at once
    // and polls wake_ from its first round.
    void Start()
    {
        wake_ = eventfd(0, EFD_CLOEXEC);
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }

    // Does nothing the second time, so TIMUninit can call it and the destructor can follow. It
    // must not run on the SDK thread, which cannot join itself.
    void Stop()
    {
        if (!running_)
            return;
        // Cleared before the wake, so that the loop, once its endless poll returns, sees the flag
        // and ends. The descriptors are closed only after the join, when nothing polls them any
        // more.
        running_ = false;
        Wake();
        thread_.join();
        ::close(wake_);
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

    // Handles.
    void* Add(Kind kind, std::shared_ptr<void> object, bool owned, void* parent = nullptr)
    {
        std::lock_guard<std::mutex> lock(handles_mutex_);
        // Handles are numbers, not addresses: the first is 0x1001 and each later one is one
        // higher. As none is reused while this Sdk lives, a stale handle is simply not found
        // instead of reaching a newer object.
        void* handle = reinterpret_cast<void*>(++last_handle_);
        handles_[handle] = Entry{kind, std::move(object), owned, parent};
        return handle;
    }

    // Null both for an unknown handle and for one that stands on its own.
    void* ParentOf(void* handle)
    {
        std::lock_guard<std::mutex> lock(handles_mutex_);
        const auto found = handles_.find(handle);
        return found == handles_.end() ? nullptr : found->second.parent;
    }

    template <typename T>
    std::shared_ptr<T> Get(void* handle, Kind kind)
    {
        std::lock_guard<std::mutex> lock(handles_mutex_);
        const auto found = handles_.find(handle);
        // The kind check is what makes the cast below valid: a conversation handle passed as a
        // message is reported and yields null instead of being read as the wrong type.
        if (found == handles_.end() || found->second.kind != kind) {
            std::fprintf(stderr, "tim: handle %p is not valid here\n", handle);
            return nullptr;
        }
        return std::static_pointer_cast<T>(found->second.object);
    }

    // Also drops the handles taken from this one. One pass is enough because GetImages files
    // pictures under the message itself, not under the element between them. The handle must not
    // be null, since that would match every entry without a parent; the callers look it up first
    // or pass one that Add has just given.
    void Remove(void* handle)
    {
        std::lock_guard<std::mutex> lock(handles_mutex_);
        handles_.erase(handle);
        for (auto it = handles_.begin(); it != handles_.end();)
            it = it->second.parent == handle ? handles_.erase(it) : std::next(it);
    }

    // Handles lent to a callback or taken from a message are left out, as the caller has no duty
    // to destroy them.
    int OwnedCount()
    {
        std::lock_guard<std::mutex> lock(handles_mutex_);
        int count = 0;
        for (const auto& [handle, entry] : handles_)
            count += entry.owned ? 1 : 0;
        return count;
    }

    // The link to the relay, kept while it stands: closing it here, under the reader's poll, would
    // free its number for another socket of the process, which the reader would then read from.
    bool Connect()
    {
        std::lock_guard<std::mutex> lock(send_mutex_);
        if (socket_ >= 0)
            return true;
        // An empty variable counts as unset, so the default server is used in both cases.
        const char* server = std::getenv("ORVANTEL_TIM_SERVER");
        const int socket = tim::connect_to(server && *server ? server : kDefaultServer);
        if (socket < 0)
            return false;
        socket_ = socket;
        // Drops a partial frame left from the former link. The SDK thread uses the reader only
        // while socket_ holds a link, and it must take this same mutex to see the new one, so the
        // two cannot touch the reader together.
        reader_ = tim::frame_reader();
        // The SDK thread may be polling the eventfd alone; it has to go round once more to start
        // watching the new socket.
        Wake();
        return true;
    }

    // Sends a request; its answer goes to `done` on the SDK thread (a failed one when it never came).
    void Request(Json::Value request, Done done)
    {
        int64_t seq = 0;
        {
            std::lock_guard<std::mutex> lock(pending_mutex_);
            seq = ++last_seq_;
            // Filed before the frame is sent: the answer can arrive before send_frame returns, and
            // Answered would drop it as unknown.
            pending_[seq] = std::move(done);
        }
        request["seq"] = static_cast<Json::Int64>(seq);
        bool sent = false;
        {
            std::lock_guard<std::mutex> lock(send_mutex_);
            sent = socket_ >= 0 && tim::send_frame(socket_, request);
        }
        // A send that failed goes the same way as an answer, so the completion still runs on the
        // SDK thread. If a lost link has already failed this request, the entry is gone and
        // nothing happens twice.
        if (!sent)
            Answered(seq, Answer{});
    }

    // May be called from any thread, the SDK's own included: the wake makes its next poll return
    // at once, so a job queued by another job is run in the following round.
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(jobs_mutex_);
            jobs_.push_back(std::move(job));
        }
        Wake();
    }

    // Copies of the caller's structs. The SDK thread reads them without a lock, so they should be
    // set after TIMInit and before TIMLogin opens the link.
    TIMMessageCB message_callback{};
    TIMConnCB connection_callback{};
    std::string self;
    // Held for self and for the number and time that an answer writes into a sent message. Release
    // it before running a callback, which may call SendMsg or GetLocalMsgs and lock it again.
    std::mutex state_mutex;

private:
    void Wake()
    {
        // The eventfd adds up its writes, so several wakes may be seen as one; RunJobs therefore
        // takes the whole queue each time.
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    void Answered(int64_t seq, const Answer& answer)
    {
        Done done;
        {
            std::lock_guard<std::mutex> lock(pending_mutex_);
            const auto found = pending_.find(seq);
            if (found == pending_.end())
                return;  // late or unknown: nobody waits for it
            // Taken out under the lock, so a completion is queued at most once even when an answer
            // and a lost link compete for it.
            done = std::move(found->second);
            pending_.erase(found);
        }
        Post([done, answer] { done(answer); });
    }

    void Run()
    {
        while (running_) {
            int socket = -1;
            {
                std::lock_guard<std::mutex> lock(send_mutex_);
                // Copied under the lock, but polled without it: the poll has no time limit, and
                // holding the mutex would block every sender until something arrived.
                socket = socket_;
            }
            pollfd watched[2] = {{wake_, POLLIN, 0}, {socket, POLLIN, 0}};
            ::poll(watched, socket >= 0 ? 2 : 1, -1);
            if (watched[0].revents & POLLIN) {
                // Reading resets the counter to zero; otherwise the poll would return at once in
                // every round.
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            if (socket >= 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)))
                Receive(socket);
            // After Receive, so that completions queued by the frames just read run in this round.
            RunJobs();
        }
        // Runs what was queued while the loop was ending, such as the reply to a TIMLogout made
        // just before TIMUninit.
        RunJobs();
    }

    void RunJobs()
    {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(jobs_mutex_);
            // The queue is swapped out so that jobs run without the mutex. A callback may then
            // send or Post without locking itself out; what it adds waits for the next round.
            jobs.swap(jobs_);
        }
        for (auto& job : jobs)
            job();
    }

    // Reads once, then takes out every complete frame. When the reader has no further frame,
    // broken() tells a partial frame, which waits for more bytes, from a stream that cannot go on
    // and is closed.
    void Receive(int socket)
    {
        bool open = reader_.fill(socket);
        std::vector<Json::Value> frames;
        while (open) {
            std::optional<Json::Value> frame = reader_.next();
            if (!frame) {
                open = !reader_.broken();
                break;
            }
            frames.push_back(std::move(*frame));
        }
        // Handled before the link is closed, so whole frames that came ahead of a broken one still
        // count.
        for (const Json::Value& frame : frames)
            Take(frame);
        if (!open) {
            {
                // Senders hold this mutex during send_frame, so the descriptor cannot be closed,
                // and its number reused, in the middle of a send.
                std::lock_guard<std::mutex> lock(send_mutex_);
                if (socket_ == socket) {
                    ::close(socket_);
                    socket_ = -1;
                }
            }
            // This only queues the failures, so OnDisconnected runs before OnError of the requests
            // that were waiting.
            FailPending();
            if (connection_callback.OnDisconnected)
                connection_callback.OnDisconnected(-1, "connection lost", connection_callback.data);
        }
    }

    // A frame whose fields have other types than the relay's is dropped; when it answers a known
    // request, that request fails rather than wait for ever.
    void Take(const Json::Value& frame)
    {
        std::string op;
        int64_t seq = 0;
        if (!tim::read_field(frame, "op", op) || !tim::read_field(frame, "seq", seq)) {
            std::fprintf(stderr, "tim: a malformed frame is dropped\n");
            return;
        }
        // A new message is delivered at once, while an answer is queued. When both come in one
        // read, the message callback runs first, even if the answer was ahead of it on the wire.
        if (op == "msg") {
            if (std::shared_ptr<Message> message = ToMessage(frame["msg"]))
                Deliver(message);
            else
                std::fprintf(stderr, "tim: a malformed message is dropped\n");
            return;
        }
        const std::optional<Answer> answer = ToAnswer(frame);
        if (!answer)
            std::fprintf(stderr, "tim: a malformed answer fails its request\n");
        Answered(seq, answer ? *answer : Answer{});
    }

    void FailPending()
    {
        std::map<int64_t, Done> pending;
        {
            std::lock_guard<std::mutex> lock(pending_mutex_);
            // Emptying the map under the lock means that a later call to Answered with one of
            // these numbers finds nothing.
            pending.swap(pending_);
        }
        for (auto& [seq, done] : pending)
            Post([done = std::move(done)] { done(Answer{}); });
    }

    void Deliver(std::shared_ptr<Message> message);

    int wake_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;

    // Guards socket_ and keeps frames whole, as only one thread at a time can write to the link.
    std::mutex send_mutex_;
    int socket_ = -1;
    tim::frame_reader reader_;

    std::mutex pending_mutex_;
    int64_t last_seq_ = 0;
    std::map<int64_t, Done> pending_;

    std::mutex jobs_mutex_;
    std::deque<std::function<void()>> jobs_;

    std::mutex handles_mutex_;
    uintptr_t last_handle_ = 0x1000;
    std::map<void*, Entry> handles_;
};

// Null before TIMInit and after TIMUninit. A non-null result of Lookup proves that it exists,
// which is why many functions below use it without a check of their own.
std::unique_ptr<Sdk> sdk;
std::string data_path;

// Nothing when a field has another type than the relay writes.
std::shared_ptr<Message> ToMessage(const Json::Value& value)
{
    auto message = std::make_shared<Message>();
    const Json::Value* items = tim::read_list(value, "elems");
    if (!items || !tim::read_field(value, "id", message->id) || !tim::read_field(value, "from", message->sender) ||
        !tim::read_field(value, "time", message->time))
        return nullptr;
    for (const Json::Value& item : *items) {
        auto element = std::make_shared<Element>();
        const Json::Value* pictures = tim::read_list(item, "images");
        if (!pictures || !tim::read_field(item, "type", element->type) || !tim::read_field(item, "text", element->text) ||
            !tim::read_field(item, "index", element->face))
            return nullptr;
        for (const Json::Value& picture : *pictures) {
            auto image = std::make_shared<Image>();
            if (!tim::read_field(picture, "type", image->type) || !tim::read_field(picture, "height", image->height) ||
                !tim::read_field(picture, "width", image->width) || !tim::read_field(picture, "size", image->size) ||
                !tim::read_field(picture, "url", image->url))
                return nullptr;
            element->images.push_back(image);
        }
        message->elements.push_back(element);
    }
    return message;
}

// One malformed message voids the whole answer, so a history request fails rather than return a
// list with gaps.
std::optional<Answer> ToAnswer(const Json::Value& frame)
{
    Answer answer;
    const Json::Value* messages = tim::read_list(frame, "msgs");
    if (!messages || !tim::read_field(frame, "ok", answer.ok) || !tim::read_field(frame, "code", answer.code) ||
        !tim::read_field(frame, "id", answer.id) || !tim::read_field(frame, "time", answer.time))
        return std::nullopt;
    for (const Json::Value& value : *messages) {
        std::shared_ptr<Message> message = ToMessage(value);
        if (!message)
            return std::nullopt;
        answer.messages.push_back(std::move(message));
    }
    return answer;
}

// Hands messages to a callback as handles that die when it returns.
template <typename Call>
void LendMessages(const std::vector<std::shared_ptr<Message>>& messages, Call call)
{
    // The handles are added as not owned, and removing them also drops the element and picture
    // handles that the callback took from them. A clone has an entry of its own and stays. An
    // empty list still makes the call, with a count of 0.
    std::vector<TIMMessageHandle> handles;
    for (const std::shared_ptr<Message>& message : messages)
        handles.push_back(sdk->Add(Kind::message, message, false));
    call(handles.data(), static_cast<uint32_t>(handles.size()));
    for (TIMMessageHandle handle : handles)
        sdk->Remove(handle);
}

void Sdk::Deliver(std::shared_ptr<Message> message)
{
    if (!message_callback.OnNewMessage)
        return;
    // A copy keeps the function and its data together even if the callback sets another one while
    // it runs.
    const TIMMessageCB callback = message_callback;
    LendMessages({std::move(message)}, [&](TIMMessageHandle* handles, uint32_t count) {
        callback.OnNewMessage(handles, count, callback.data);
    });
}

// Returns at most one byte more than the limit, which is enough for SendMsg to see that a file is
// too large. A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::string& path)
{
    platform::input_file file(path);
    std::ostringstream bytes;
    if (file)
        bytes << file.rdbuf();
    return bytes.str().substr(0, kMaxPictureBytes + 1);
}

// The pair lives only during the caller's call: keep its members.
Done Reply(const TIMCommCB* callback)
{
    // Without a callback both pointers are null, and the returned function does nothing.
    const TIMCommCB pair = callback ? *callback : TIMCommCB{};
    return [pair](const Answer& answer) {
        if (answer.ok && pair.OnSuccess)
            pair.OnSuccess(pair.data);
        else if (!answer.ok && pair.OnError)
            pair.OnError(answer.code, "refused", pair.data);
    };
}

// The pointer does not keep the object alive: it is good only while the handle, or another holder,
// remains. Code that needs the object after the call returns must take the shared pointer from
// Get, as SendMsg does.
template <typename T>
T* Lookup(void* handle, Kind kind)
{
    if (!sdk)
        return nullptr;
    return sdk->Get<T>(handle, kind).get();
}

}  // namespace

extern "C" {

void TIMSetEnv(int) {}
void TIMSetMode(int) {}
void TIMSetPath(const char* path) { data_path = path ? path : ""; }

// A second call leaves the running SDK as it is, with its link, handles and callbacks, and reports
// success.
int TIMInit(void)
{
    if (sdk)
        return 0;
    sdk = std::make_unique<Sdk>();
    sdk->Start();
    return 0;
}

void TIMUninit(void)
{
    if (!sdk)
        return;
    // The SDK thread calls through the global until it ends: stop it first, then drop the SDK.
    sdk->Stop();
    sdk.reset();
}

// Ignored before TIMInit. The copy lives in the Sdk, so it has to be set again after TIMUninit and
// a new TIMInit.
void TIMSetMessageCallBack(TIMMessageCB* callback)
{
    if (sdk && callback)
        sdk->message_callback = *callback;
}

void TIMSetConnCallBack(TIMConnCB* callback)
{
    if (sdk && callback)
        sdk->connection_callback = *callback;
}

// Missing arguments return -1 with no callback. A failed connection returns -1 and also queues
// OnError. Otherwise 0 means only that the request was handed over; the result comes through the
// callback.
int TIMLogin(uint32_t sdkAppId, const TIMUserInfo* user, const char* sig, TIMCommCB* callback)
{
    if (!sdk || !user || !user->identifier || !sig)
        return -1;
    auto reply = Reply(callback);
    if (!sdk->Connect()) {
        sdk->Post([reply] { reply(Answer{}); });
        return -1;
    }
    Json::Value request(Json::objectValue);
    request["op"] = "login";
    request["app"] = sdkAppId;
    request["type"] = user->accountType ? user->accountType : "";
    request["appid"] = user->appIdAt3rd ? user->appIdAt3rd : "";
    request["id"] = user->identifier;
    request["sig"] = sig;
    // Copied because the caller's struct need not outlive this call, while the completion runs
    // later.
    const std::string identifier = user->identifier;
    sdk->Request(request, [reply, identifier](const Answer& answer) {
        if (answer.ok) {
            {
                std::lock_guard<std::mutex> lock(sdk->state_mutex);
                // Set before either callback, so that a message sent from OnConnected or OnSuccess
                // already carries its sender.
                sdk->self = identifier;
            }
            // Reports an accepted login, not the opening of the socket, and comes before the
            // login's own OnSuccess.
            if (sdk->connection_callback.OnConnected)
                sdk->connection_callback.OnConnected(sdk->connection_callback.data);
        }
        reply(answer);
    });
    return 0;
}

// Sends nothing to the relay: the link and self stay as they are, and success is reported from the
// SDK thread.
int TIMLogout(TIMCommCB* callback)
{
    if (!sdk)
        return -1;
    auto reply = Reply(callback);
    sdk->Post([reply] {
        Answer done;
        done.ok = true;
        reply(done);
    });
    return 0;
}

TIMConversationHandle CreateConversation(void)
{
    return sdk ? sdk->Add(Kind::conversation, std::make_shared<Conversation>(), true) : nullptr;
}

// Points an existing conversation at a peer; calling it again with another peer redirects later
// sends and history requests.
int TIMGetConversation(TIMConversationHandle handle, int type, const char* peer)
{
    Conversation* conversation = Lookup<Conversation>(handle, Kind::conversation);
    if (!conversation || type != kCnvC2C || !peer)
        return -1;
    conversation->peer = peer;
    return 0;
}

void DestroyConversation(TIMConversationHandle handle)
{
    if (Lookup<Conversation>(handle, Kind::conversation))
        sdk->Remove(handle);
}

TIMMessageHandle CreateTIMMessage(void)
{
    return sdk ? sdk->Add(Kind::message, std::make_shared<Message>(), true) : nullptr;
}

TIMMessageHandle CloneTIMMessage(TIMMessageHandle handle)
{
    Message* message = Lookup<Message>(handle, Kind::message);
    // Copies the list of elements but not the elements: the clone and its source share them, so a
    // change made through an element handle of one shows in the other. The clone's number and time
    // are its own.
    return message ? sdk->Add(Kind::message, std::make_shared<Message>(*message), true) : nullptr;
}

void DestroyTIMMessage(TIMMessageHandle handle)
{
    if (Lookup<Message>(handle, Kind::message))
        sdk->Remove(handle);
}

TIMMsgElemHandle CreateMsgTextElem(void)
{
    auto element = std::make_shared<Element>();
    element->type = kElemText;
    return sdk ? sdk->Add(Kind::element, element, true) : nullptr;
}

void SetContent(TIMMsgElemHandle handle, const char* utf8)
{
    if (Element* element = Lookup<Element>(handle, Kind::element))
        element->text = utf8 ? utf8 : "";
}

TIMMsgElemHandle CreateMsgImageElem(void)
{
    auto element = std::make_shared<Element>();
    element->type = kElemImage;
    return sdk ? sdk->Add(Kind::element, element, true) : nullptr;
}

void SetImageElemPath(TIMMsgElemHandle handle, const char* path, uint32_t length)
{
    // The length is an upper bound, and a zero byte ends the path earlier: "a.png" with 260 stores
    // five characters, with 3 it stores "a.p". The file is not opened until SendMsg.
    if (Element* element = Lookup<Element>(handle, Kind::element))
        element->path = path ? std::string(path, strnlen(path, length)) : "";
}

TIMMsgElemHandle CreateFaceElemHandle(void)
{
    auto element = std::make_shared<Element>();
    element->type = kElemFace;
    return sdk ? sdk->Add(Kind::element, element, true) : nullptr;
}

void SetFaceElemIndex(TIMMsgElemHandle handle, int index)
{
    if (Element* element = Lookup<Element>(handle, Kind::element))
        element->face = index;
}

// Set the element's content before this call, as later changes do not reach the message. The
// caller still owns the element handle and has to destroy it.
int AddElem(TIMMessageHandle message_handle, TIMMsgElemHandle element_handle)
{
    Message* message = Lookup<Message>(message_handle, Kind::message);
    Element* element = Lookup<Element>(element_handle, Kind::element);
    if (!message || !element)
        return -1;
    message->elements.push_back(std::make_shared<Element>(*element));  // the message keeps a copy
    return 0;
}

void DestroyElem(TIMMsgElemHandle handle)
{
    if (!sdk)
        return;
    // Elements taken from a message belong to it: destroying one of them only forgets the handle.
    if (sdk->Get<Element>(handle, Kind::element))
        sdk->Remove(handle);
}

int SendMsg(TIMConversationHandle conversation_handle, TIMMessageHandle message_handle, TIMCommCB* callback)
{
    Conversation* conversation = Lookup<Conversation>(conversation_handle, Kind::conversation);
    Message* message = Lookup<Message>(message_handle, Kind::message);
    if (!conversation || !message)
        return -1;
    auto reply = Reply(callback);
    Json::Value request(Json::objectValue);
    request["op"] = "send";
    request["to"] = conversation->peer;
    request["elems"] = Json::Value(Json::arrayValue);
    for (const auto& element : message->elements) {
        Json::Value item(Json::objectValue);
        item["type"] = element->type;
        if (element->type == kElemText) {
            item["text"] = element->text;
        } else if (element->type == kElemFace) {
            item["index"] = element->face;
        } else if (element->type == kElemImage) {
            // Read here, on the caller's thread, so the file need not exist any longer once
            // SendMsg has returned.
            const std::string bytes = ReadFile(element->path);
            if (bytes.empty() || bytes.size() > kMaxPictureBytes) {
                sdk->Post([reply] { reply(Answer{}); });
                return -1;
            }
            // Keeps what follows the last separator: in "/tmp/cat.png" it is at 4, so the name
            // starts at 5, "cat.png". Without a separator npos + 1 wraps to 0 and the whole path
            // is the name.
            item["name"] = element->path.substr(element->path.find_last_of("/\\") + 1);
            item["data"] = tim::to_hex(bytes);
        }
        request["elems"].append(item);
    }
    {
        std::lock_guard<std::mutex> lock(sdk->state_mutex);
        message->sender = sdk->self;
    }
    // The relay numbers the message: history pages back from that number.
    std::shared_ptr<Message> kept = sdk->Get<Message>(message_handle, Kind::message);
    // The completion holds the message itself, so the caller may destroy its handle before the
    // answer comes.
    sdk->Request(request, [reply, kept](const Answer& answer) {
        if (answer.ok) {
            std::lock_guard<std::mutex> lock(sdk->state_mutex);
            // Written before the reply, so that OnSuccess can already use the message as a history
            // anchor.
            kept->id = answer.id;
            kept->time = answer.time;
        }
        reply(answer);
    });
    return 0;
}

// length is the buffer's size on entry, with room for the final zero, and the bytes copied without
// it on return. A long name is cut and still returns 0: "alice" with 4 gives "ali" and 3.
int GetMsgSender(TIMMessageHandle handle, char* buffer, uint32_t* length)
{
    Message* message = Lookup<Message>(handle, Kind::message);
    if (!message || !buffer || !length || *length == 0)
        return -1;
    const size_t count = std::min<size_t>(message->sender.size(), *length - 1);
    std::memcpy(buffer, message->sender.data(), count);
    buffer[count] = '\0';
    *length = static_cast<uint32_t>(count);
    return 0;
}

uint32_t GetMsgTime(TIMMessageHandle handle)
{
    Message* message = Lookup<Message>(handle, Kind::message);
    return message ? message->time : 0;
}

int GetElemCount(TIMMessageHandle handle)
{
    Message* message = Lookup<Message>(handle, Kind::message);
    return message ? static_cast<int>(message->elements.size()) : 0;
}

// Each call makes a new handle to the same element. It is not owned by the caller and goes when
// this message handle is removed.
TIMMsgElemHandle GetElem(TIMMessageHandle handle, int index)
{
    Message* message = Lookup<Message>(handle, Kind::message);
    if (!message || index < 0 || static_cast<size_t>(index) >= message->elements.size())
        return nullptr;
    return sdk->Add(Kind::element, message->elements[static_cast<size_t>(index)], false, handle);
}

int GetElemType(TIMMsgElemHandle handle)
{
    Element* element = Lookup<Element>(handle, Kind::element);
    return element ? element->type : -1;
}

uint32_t GetContentLen(TIMMsgElemHandle handle)
{
    Element* element = Lookup<Element>(handle, Kind::element);
    return element ? static_cast<uint32_t>(element->text.size()) : 0;
}

// Needs a buffer of GetContentLen plus one: "hello" with a length of 5 comes back as "hell". The
// cut is made by bytes, so it can split a UTF-8 character.
int GetContent(TIMMsgElemHandle handle, char* buffer, uint32_t* length)
{
    Element* element = Lookup<Element>(handle, Kind::element);
    if (!element || !buffer || !length || *length == 0)
        return -1;
    const size_t count = std::min<size_t>(element->text.size(), *length - 1);
    std::memcpy(buffer, element->text.data(), count);
    buffer[count] = '\0';
    *length = static_cast<uint32_t>(count);
    return 0;
}

int GetFaceElemIndex(TIMMsgElemHandle handle)
{
    Element* element = Lookup<Element>(handle, Kind::element);
    return element ? element->face : -1;
}

uint32_t GetImageNum(TIMMsgElemHandle handle)
{
    Element* element = Lookup<Element>(handle, Kind::element);
    return element ? static_cast<uint32_t>(element->images.size()) : 0;
}

// count is the array's capacity on entry and the number written on return: room for 2 with 3
// pictures present writes 2.
int GetImages(TIMMsgElemHandle handle, TIMImageHandle* images, uint32_t* count)
{
    Element* element = Lookup<Element>(handle, Kind::element);
    if (!element || !images || !count)
        return -1;
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(element->images.size()));
    // Filed under the message where there is one, so the pictures outlive DestroyElem on the
    // element handle; an element that stands alone is itself the parent.
    void* message = sdk->ParentOf(handle);
    for (uint32_t i = 0; i < n; ++i)
        images[i] = sdk->Add(Kind::image, element->images[i], false, message ? message : handle);
    *count = n;
    return 0;
}

int GetImageType(TIMImageHandle handle)
{
    Image* image = Lookup<Image>(handle, Kind::image);
    return image ? image->type : -1;
}

uint32_t GetImageHeight(TIMImageHandle handle)
{
    Image* image = Lookup<Image>(handle, Kind::image);
    return image ? image->height : 0;
}

uint32_t GetImageWidth(TIMImageHandle handle)
{
    Image* image = Lookup<Image>(handle, Kind::image);
    return image ? image->width : 0;
}

uint32_t GetImageSize(TIMImageHandle handle)
{
    Image* image = Lookup<Image>(handle, Kind::image);
    return image ? image->size : 0;
}

// Leaves out the final zero, so GetImageURL needs one byte more. An empty address gives -1, the
// same as a bad handle.
int GetImageURLLen(TIMImageHandle handle)
{
    Image* image = Lookup<Image>(handle, Kind::image);
    return image && !image->url.empty() ? static_cast<int>(image->url.size()) : -1;
}

int GetImageURL(TIMImageHandle handle, char* buffer, uint32_t* length)
{
    Image* image = Lookup<Image>(handle, Kind::image);
    if (!image || !buffer || !length || *length == 0)
        return -1;
    const size_t count = std::min<size_t>(image->url.size(), *length - 1);
    std::memcpy(buffer, image->url.data(), count);
    buffer[count] = '\0';
    *length = static_cast<uint32_t>(count);
    return 0;
}

// Asks the relay; nothing is looked up locally. Unlike the other requests it insists on a
// callback, and a return of -1 means that none will run.
int GetLocalMsgs(TIMConversationHandle conversation_handle, int count, TIMMessageHandle anchor, TIMGetMsgCB* callback)
{
    Conversation* conversation = Lookup<Conversation>(conversation_handle, Kind::conversation);
    if (!conversation || !callback)
        return -1;
    int64_t before = 0;
    if (anchor) {
        Message* message = Lookup<Message>(anchor, Kind::message);
        if (!message)
            return -1;
        std::lock_guard<std::mutex> lock(sdk->state_mutex);
        // 0 means no anchor. A sent message that has not been answered yet also has the number 0,
        // so it acts as if no anchor was given.
        before = message->id;
    }
    const TIMGetMsgCB pair = *callback;
    Json::Value request(Json::objectValue);
    request["op"] = "history";
    request["peer"] = conversation->peer;
    request["count"] = count;
    request["before"] = static_cast<Json::Int64>(before);
    sdk->Request(request, [pair](const Answer& answer) {
        if (!answer.ok) {
            // The code is fixed at -1 here; the relay's own code is not passed on as it is in
            // Reply.
            if (pair.OnError)
                pair.OnError(-1, "history refused", pair.data);
            return;
        }
        if (pair.OnSuccess)
            LendMessages(answer.messages, [&](TIMMessageHandle* handles, uint32_t n) { pair.OnSuccess(handles, n, pair.data); });
    });
    return 0;
}

// Gives 0 once the SDK is gone, so a test has to read it before TIMUninit.
int TIMOpenHandleCount(void)
{
    return sdk ? sdk->OwnedCount() : 0;
}

}  // extern "C"
