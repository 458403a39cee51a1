// The IM stand-in's contract as the chat library relies on it: log-in only with the issued
// signature, callbacks on the SDK's own thread, message handles valid only inside their callback
// unless cloned, and every handle counted until it is destroyed. Frames whose fields have the wrong
// types, on either side of the link, are dropped without ending the process.

#include "standins/tim/im_relay.h"
#include "standins/tim/tim_c.h"
#include "standins/tim/tim_wire.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Collects what the callbacks report. The SDK's thread writes it and the test's thread waits on
// it, so the fields are guarded by the mutex. Tests keep it on their stack and hand its address to
// the SDK, so it has to outlive the callbacks. `kept` is a lent handle that goes stale; `clone`
// belongs to the test, which has to destroy it.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    int successes = 0;
    int errors = 0;
    std::thread::id thread;
    TIMMessageHandle kept = nullptr;
    TIMMessageHandle clone = nullptr;

    // Successes and errors count together, so a failed request ends the wait as well; the caller
    // then looks at which count rose. The condition is checked before sleeping, so a callback that
    // came earlier is not missed. False means that five seconds passed first.
    bool Wait(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::seconds(5), [&] { return successes + errors >= count; });
    }
};

// Notifies while it still holds the lock. The waiting test cannot return and destroy the Outcome
// before the notification is done.
void Success(void* data)
{
    auto* outcome = static_cast<Outcome*>(data);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    ++outcome->successes;
    outcome->thread = std::this_thread::get_id();
    outcome->done.notify_all();
}

// Leaves `thread` unset, which is why Login compares threads after a success only.
void Error(int, const char*, void* data)
{
    auto* outcome = static_cast<Outcome*>(data);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    ++outcome->errors;
    outcome->done.notify_all();
}

void Received(TIMMessageHandle* handles, uint32_t count, void* data)
{
    auto* outcome = static_cast<Outcome*>(data);
    // A failed ASSERT leaves this callback but not the test. Nothing is counted then, and the
    // test's Wait runs into its time limit.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(GetElemCount(handles[0]), 1);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    // Stored without cloning on purpose, so that a test can watch the lent handle become invalid.
    // The clone has to be made here, while the original is still valid.
    outcome->kept = handles[0];
    outcome->clone = CloneTIMMessage(handles[0]);
    ++outcome->successes;
    outcome->done.notify_all();
}

// Reads one frame from a blocking socket; nothing when the peer closed.
std::optional<Json::Value> ReadFrame(int socket, tim::frame_reader& reader)
{
    for (;;) {
        // Data the reader already holds is tried before the socket is read again; otherwise the
        // call could block although a whole frame is waiting. For the same reason one reader
        // should stay with its socket over several calls.
        if (std::optional<Json::Value> frame = reader.next())
            return frame;
        if (!reader.fill(socket))
            return std::nullopt;
    }
}

Json::Value Parse(const std::string& text)
{
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value value;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) << text;
    return value;
}

// Gives each test a relay of its own with the SDK started against it. The relay is a member, so it
// outlives TearDown and the SDK is ended while its relay still runs.
class TimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        relay_ = std::make_unique<tim::im_relay>(tim::relay_settings{});
        // The relay tells which port it has, and the SDK learns the address from this variable.
        setenv("ORVANTEL_TIM_SERVER", ("127.0.0.1:" + std::to_string(relay_->port())).c_str(), 1);
        TIMInit();
    }
    void TearDown() override
    {
        TIMUninit();
        // Checks each test for leaks: a handle that a test made or cloned and did not destroy
        // makes it fail here.
        EXPECT_EQ(TIMOpenHandleCount(), 0);
    }

    // Signs in through the SDK and waits for the answer, giving 1 for success and 0 for refusal.
    // The wait is needed because the callbacks write to an Outcome on this stack.
    int Login(const std::string& identifier, const std::string& signature, uint32_t appId = 1400000001)
    {
        Outcome outcome;
        TIMCommCB pair{Success, Error, &outcome};
        const TIMUserInfo user{"8001", "1400000001", identifier.c_str()};
        TIMLogin(appId, &user, signature.c_str(), &pair);
        EXPECT_TRUE(outcome.Wait(1));
        if (outcome.successes) {
            EXPECT_NE(outcome.thread, std::this_thread::get_id());
        }
        return outcome.successes;
    }

    // A client of the relay, signed in as `identifier` when one is given.
    int Client(const std::string& identifier = "")
    {
        // A plain socket that goes round the SDK, so a test can send frames the SDK would not
        // build. The caller has to close it; a negative value means that the connection failed.
        const int socket = tim::connect_to("127.0.0.1:" + std::to_string(relay_->port()));
        if (socket < 0 || identifier.empty())
            return socket;
        Json::Value login(Json::objectValue);
        login["op"] = "login";
        login["app"] = 1400000001u;
        login["appid"] = "1400000001";
        login["type"] = "8001";
        login["id"] = identifier;
        login["sig"] = relay_->issue_signature(identifier);
        // Ends with this function, along with anything it read beyond the answer. The test that
        // uses this client afterwards just watches for the connection to close.
        tim::frame_reader reader;
        EXPECT_TRUE(tim::send_frame(socket, login));
        const std::optional<Json::Value> answer = ReadFrame(socket, reader);
        EXPECT_TRUE(answer && (*answer)["ok"].asBool());
        return socket;
    }

    std::unique_ptr<tim::im_relay> relay_;
};

TEST_F(TimTest, SignsInOnlyWithTheIssuedSignatureAndApplication)
{
    // Each refused attempt differs from the good one in a single thing: the signature, the
    // application number, or the user the signature was issued to.
    const std::string signature = relay_->issue_signature("M_1001");
    EXPECT_EQ(Login("M_1001", "forged"), 0);
    EXPECT_EQ(Login("M_1001", signature, 1400000002), 0);
    EXPECT_EQ(Login("M_1002", signature), 0);
    EXPECT_EQ(Login("M_1001", signature), 1);
    EXPECT_TRUE(relay_->online("M_1001"));
}

TEST_F(TimTest, MessageHandlesLiveOnlyInTheirCallbackUnlessCloned)
{
    ASSERT_EQ(Login("M_1001", relay_->issue_signature("M_1001")), 1);
    Outcome outcome;
    TIMMessageCB callback{Received, &outcome};
    TIMSetMessageCallBack(&callback);
    Json::Value elements(Json::arrayValue);
    Json::Value text(Json::objectValue);
    text["type"] = 1;
    text["text"] = "hi";
    elements.append(text);
    relay_->inject("M_1002", "M_1001", elements);
    ASSERT_TRUE(outcome.Wait(1));
    // The lent handle goes when the callback returns, on the SDK's thread.
    for (int i = 0; i < 100 && GetElemCount(outcome.kept) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An element count of 0 is how a handle that is no longer valid shows itself; the clone of the
    // same message still reports its one element.
    EXPECT_EQ(GetElemCount(outcome.kept), 0) << "the lent handle is gone";
    EXPECT_EQ(GetElemCount(outcome.clone), 1);
    char sender[64] = {};
    // Carries the size of the buffer into the call.
    uint32_t length = sizeof sender;
    EXPECT_EQ(GetMsgSender(outcome.clone, sender, &length), 0);
    EXPECT_STREQ(sender, "M_1002");
    // The one open handle is the clone. It is destroyed next so that the count of the second half
    // starts from zero.
    EXPECT_EQ(TIMOpenHandleCount(), 1);
    DestroyTIMMessage(outcome.clone);

    // A message built and sent by the caller: every handle it made is counted until destroyed.
    TIMConversationHandle conversation = CreateConversation();
    TIMGetConversation(conversation, kCnvC2C, "M_1002");
    TIMMessageHandle message = CreateTIMMessage();
    TIMMsgElemHandle element = CreateMsgTextElem();
    SetContent(element, "out");
    AddElem(message, element);
    // Conversation, message and element make three. AddElem does not take over the element's
    // handle, which is why it is destroyed separately below.
    EXPECT_EQ(TIMOpenHandleCount(), 3);
    Outcome sent;
    TIMCommCB pair{Success, Error, &sent};
    // The 0 says that the request was taken; whether the message was sent is told later through
    // the callback. The handles are kept until that has come.
    EXPECT_EQ(SendMsg(conversation, message, &pair), 0);
    ASSERT_TRUE(sent.Wait(1));
    EXPECT_EQ(sent.successes, 1);
    DestroyElem(element);
    DestroyConversation(conversation);
    DestroyTIMMessage(message);
    EXPECT_EQ(TIMOpenHandleCount(), 0);
}

TEST_F(TimTest, TheRelayRefusesWorkBeforeSignInAndOversizedFrames)
{
    const int socket = tim::connect_to("127.0.0.1:" + std::to_string(relay_->port()));
    ASSERT_GE(socket, 0);
    Json::Value send(Json::objectValue);
    send["op"] = "send";
    send["to"] = "M_1002";
    // The refusal has to bring this number back, so that a client can tell which request was
    // refused.
    send["seq"] = 5;
    ASSERT_TRUE(tim::send_frame(socket, send));
    tim::frame_reader reader;
    const std::optional<Json::Value> answer = ReadFrame(socket, reader);
    ASSERT_TRUE(answer);
    EXPECT_FALSE((*answer)["ok"].asBool());
    EXPECT_EQ((*answer)["seq"].asInt(), 5);
    EXPECT_TRUE(relay_->carried().empty());

    // Just the four-byte length in network order is sent, one more than the limit, with no body
    // after it. The relay has to refuse on the length alone; if it waited for the body, the recv
    // below would not return.
    const uint32_t huge = htonl(tim::kMaxFrame + 1);
    ASSERT_EQ(::send(socket, &huge, 4, MSG_NOSIGNAL), 4);
    char byte;
    EXPECT_EQ(::recv(socket, &byte, 1, 0), 0) << "the relay hangs up";
    ::close(socket);
}

TEST_F(TimTest, TheRelayClosesAClientWhoseFrameHasFieldsOfTheWrongTypeAndServesOn)
{
    // The send and history frames need a signed-in client, because before sign-in a send is
    // refused with an answer and the connection is not closed for its fields. Most frames are
    // valid JSON objects with a known op and one value of the wrong kind, such as a text for a
    // number, a negative or a fraction.
    const struct {
        bool signedIn;
        const char* frame;
    } cases[] = {
        {false, R"({"op":5})"},
        {false, R"({"op":"login","seq":"1"})"},
        {false, R"({"op":"login","app":"1400000001"})"},
        {false, R"({"op":"login","app":-1})"},
        {false, R"({"op":"login","id":["M_1001"]})"},
        {true, R"({"op":"send","to":"M_1002","elems":[{"type":"1","text":"hi"}]})"},
        {true, R"({"op":"send","to":"M_1002","elems":[5]})"},
        {true, R"({"op":"send","to":"M_1002","elems":{"type":1}})"},
        {true, R"({"op":"send","to":{},"elems":[]})"},
        {true, R"({"op":"send","to":"M_1002","elems":[{"type":2,"data":7}]})"},
        {true, R"({"op":"history","peer":"M_1002","count":"9"})"},
        {true, R"({"op":"history","peer":"M_1002","before":1.5})"},
    };
    for (const auto& c : cases) {
        const int socket = Client(c.signedIn ? "M_1001" : "");
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(tim::send_frame(socket, Parse(c.frame)));
        char byte;
        // 0 means that the relay closed the connection without sending anything; had it answered
        // first, recv would give 1.
        EXPECT_EQ(::recv(socket, &byte, 1, 0), 0) << c.frame;
        ::close(socket);
    }
    EXPECT_TRUE(relay_->carried().empty());
    EXPECT_EQ(Login("M_1001", relay_->issue_signature("M_1001")), 1) << "the relay still serves";
}

// Stands where the relay would and answers the SDK with the frames a test gives it.
class FakeRelay {
public:
    FakeRelay()
    {
        // The address is left with port 0, so the system picks a free one and getsockname reads it
        // back. Listening starts in the constructor, which lets the SDK connect before Accept is
        // called: the connection waits in the queue.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~FakeRelay()
    {
        if (client_ >= 0)
            ::close(client_);
        ::close(listener_);
    }

    uint16_t port() const { return port_; }
    // Blocks until the SDK has connected and sent a whole frame, and gives a null value if it
    // closes first. The socket stays in client_ for Send.
    Json::Value Accept()
    {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return ReadFrame(client_, reader_).value_or(Json::Value());
    }
    void Send(const Json::Value& frame) { EXPECT_TRUE(tim::send_frame(client_, frame)); }

private:
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    tim::frame_reader reader_;
};

TEST_F(TimTest, TheSdkDropsFramesWithFieldsOfTheWrongTypeAndFailsTheRequestTheyAnswer)
{
    FakeRelay fake;
    // SetUp has already started the SDK with the real relay's address. Changing the variable here
    // still works because the SDK connects at the log-in that follows.
    setenv("ORVANTEL_TIM_SERVER", ("127.0.0.1:" + std::to_string(fake.port())).c_str(), 1);
    Outcome received;
    TIMMessageCB callback{Received, &received};
    TIMSetMessageCallBack(&callback);
    Outcome login;
    TIMCommCB pair{Success, Error, &login};
    const TIMUserInfo user{"8001", "1400000001", "M_1001"};
    ASSERT_EQ(TIMLogin(1400000001, &user, "sig", &pair), 0);
    const Json::Value request = fake.Accept();
    ASSERT_EQ(request["op"].asString(), "login");

    for (const char* frame : {
             R"({"op":5})",
             R"({"op":"msg","seq":"x"})",
             R"({"op":"msg","msg":"hi"})",
             R"({"op":"msg","msg":{"id":"1","from":"M_1002","time":1,"elems":[]}})",
             R"({"op":"msg","msg":{"from":"M_1002","time":-1,"elems":[]}})",
             R"({"op":"msg","msg":{"from":"M_1002","elems":{"type":1}}})",
             R"({"op":"msg","msg":{"from":"M_1002","elems":[{"type":"1","text":"hi"}]}})",
             R"({"op":"msg","msg":{"from":"M_1002","elems":[{"type":1,"text":["hi"]}]}})",
             R"({"op":"msg","msg":{"from":"M_1002","elems":[{"type":2,"images":[{"height":-1}]}]}})",
             R"({"op":"msg","msg":{"from":"M_1002","elems":[{"type":2,"images":[{"url":5}]}]}})",
         })
        fake.Send(Parse(frame));
    // "yes" is a text where a boolean belongs. The sequence number is copied from the request so
    // that the SDK can match the answer to the log-in and fail it at once.
    Json::Value answer = Parse(R"({"op":"login","ok":"yes"})");
    answer["seq"] = request["seq"];
    fake.Send(answer);
    // The good message goes last on the same connection. Frames arrive in order, so once it has
    // been delivered the ten bad ones have been dealt with, and a count of 1 shows that none of
    // them reached the callback.
    fake.Send(Parse(R"({"op":"msg","msg":{"id":1,"from":"M_1002","time":1,"elems":[{"type":1,"text":"hi"}]}})"));

    ASSERT_TRUE(login.Wait(1));
    EXPECT_EQ(login.errors, 1) << "an unreadable answer fails the sign-in";
    ASSERT_TRUE(received.Wait(1));
    EXPECT_EQ(received.successes, 1) << "only the well-formed message arrives";
    DestroyTIMMessage(received.clone);
}

// Holds the SDK's thread inside a delivery until the test has begun to end the SDK.
struct SlowDelivery {
    std::mutex mutex;
    std::condition_variable changed;
    // Two signals in opposite directions: the SDK's thread sets `entered` once it is in the
    // callback, and the test sets `ending` just before it ends the SDK. Both are changed under the
    // mutex.
    bool entered = false;
    bool ending = false;
};

void DeliverSlowly(TIMMessageHandle*, uint32_t, void* data)
{
    auto* slow = static_cast<SlowDelivery*>(data);
    std::unique_lock<std::mutex> lock(slow->mutex);
    slow->entered = true;
    slow->changed.notify_all();
    // The wait has a limit, so a test that stops early does not leave the SDK's thread here for
    // good.
    slow->changed.wait_for(lock, std::chrono::seconds(5), [&] { return slow->ending; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // TIMUninit is under way meanwhile
}

class EndingTest : public TimTest {
protected:
    // Ends the SDK while its thread is inside a delivery; the exit status of a child process.
    int EndDuringADelivery()
    {
        // Each failure has its own exit status, so the death test's report shows how far the child
        // came: 2 for the log-in, 3 for a delivery that did not begin, 4 for handles left open.
        if (Login("M_1001", relay_->issue_signature("M_1001")) != 1)
            return 2;
        SlowDelivery slow;
        TIMMessageCB callback{DeliverSlowly, &slow};
        TIMSetMessageCallBack(&callback);
        relay_->inject("M_1002", "M_1001", Parse(R"([{"type":1,"text":"hi"}])"));
        std::unique_lock<std::mutex> lock(slow.mutex);
        if (!slow.changed.wait_for(lock, std::chrono::seconds(5), [&] { return slow.entered; }))
            return 3;
        slow.ending = true;
        slow.changed.notify_all();
        // The callback needs the mutex to wake from its wait. If it were still held during
        // TIMUninit, the delivery could not end, and neither could an ending that waits for it.
        lock.unlock();
        TIMUninit();
        return TIMOpenHandleCount() == 0 ? 0 : 4;
    }
};

TEST_F(EndingTest, EndingTheSdkDuringADeliveryWaitsForIt)
{
    // The process already has threads, and a plain fork would carry over just the calling one. The
    // "threadsafe" style starts the test program anew for the child, which then runs this test
    // from SetUp on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A crash or an abort ends the child with a signal and not with status 0, so it fails the test
    // without taking the other tests down.
    EXPECT_EXIT(std::exit(EndDuringADelivery()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
