// The IM stand-in's contract as the chat library relies on it: log-in only with the issued
// signature, callbacks on the SDK's own thread, message handles valid only inside their callback
// unless cloned, and every handle counted until it is destroyed.

#include "standins/tim/im_relay.h"
#include "standins/tim/tim_c.h"
#include "standins/tim/tim_wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    int successes = 0;
    int errors = 0;
    std::thread::id thread;
    TIMMessageHandle kept = nullptr;
    TIMMessageHandle clone = nullptr;

    bool Wait(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::seconds(5), [&] { return successes + errors >= count; });
    }
};

void Success(void* data)
{
    auto* outcome = static_cast<Outcome*>(data);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    ++outcome->successes;
    outcome->thread = std::this_thread::get_id();
    outcome->done.notify_all();
}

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
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(GetElemCount(handles[0]), 1);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->kept = handles[0];
    outcome->clone = CloneTIMMessage(handles[0]);
    ++outcome->successes;
    outcome->done.notify_all();
}

class TimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        relay_ = std::make_unique<tim::im_relay>(tim::relay_settings{});
        setenv("ORVANTEL_TIM_SERVER", ("127.0.0.1:" + std::to_string(relay_->port())).c_str(), 1);
        TIMInit();
    }
    void TearDown() override
    {
        TIMUninit();
        EXPECT_EQ(TIMOpenHandleCount(), 0);
    }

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

    std::unique_ptr<tim::im_relay> relay_;
};

TEST_F(TimTest, SignsInOnlyWithTheIssuedSignatureAndApplication)
{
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
    EXPECT_EQ(GetElemCount(outcome.kept), 0) << "the lent handle is gone";
    EXPECT_EQ(GetElemCount(outcome.clone), 1);
    char sender[64] = {};
    uint32_t length = sizeof sender;
    EXPECT_EQ(GetMsgSender(outcome.clone, sender, &length), 0);
    EXPECT_STREQ(sender, "M_1002");
    EXPECT_EQ(TIMOpenHandleCount(), 1);
    DestroyTIMMessage(outcome.clone);

    // A message built and sent by the caller: every handle it made is counted until destroyed.
    TIMConversationHandle conversation = CreateConversation();
    TIMGetConversation(conversation, kCnvC2C, "M_1002");
    TIMMessageHandle message = CreateTIMMessage();
    TIMMsgElemHandle element = CreateMsgTextElem();
    SetContent(element, "out");
    AddElem(message, element);
    EXPECT_EQ(TIMOpenHandleCount(), 3);
    Outcome sent;
    TIMCommCB pair{Success, Error, &sent};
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
    send["seq"] = 5;
    ASSERT_TRUE(tim::send_frame(socket, send));
    tim::frame_reader reader;
    std::optional<Json::Value> answer;
    for (int i = 0; i < 50 && !answer; ++i) {
        ASSERT_TRUE(reader.fill(socket));
        answer = reader.next();
    }
    ASSERT_TRUE(answer);
    EXPECT_FALSE((*answer)["ok"].asBool());
    EXPECT_EQ((*answer)["seq"].asInt(), 5);
    EXPECT_TRUE(relay_->carried().empty());

    const uint32_t huge = htonl(tim::kMaxFrame + 1);
    ASSERT_EQ(::send(socket, &huge, 4, MSG_NOSIGNAL), 4);
    char byte;
    EXPECT_EQ(::recv(socket, &byte, 1, 0), 0) << "the relay hangs up";
    ::close(socket);
}

}  // namespace
