// The dispatcher against the IM stand-in and the simulated sign-in server: sign-in once, received
// messages in order, pictures, history paging with anchors, sends and their outcomes.

#include "chat/CChatWindowMsgHandle.h"
#include "chat/ChatSettings.h"
#include "chat_test_support.h"
#include "standins/tim/tim_wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace parlone {
namespace {

// Runs CChatWindowMsgHandle against in-process services and checks what comes out of it as
// records. Requests go in through a posted entity or HandleWindowRequest, and results come back
// through the window callback, which pushes decoded packets into Records for the tests to wait on.
// Since answers arrive on another thread, a test reads the record count first, acts, then waits
// for entries from that index on. The fixture starts the services before the dispatcher and drops
// the dispatcher first, so that open message handles can be counted at the end.
class Records {
public:
    void Push(const std::string& packet)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(ReadApiRecord(packet));
        // Pushed under the same lock as the record, so index i names the same packet in both
        // vectors.
        threads_.push_back(std::this_thread::get_id());
        wake_.notify_all();
    }

    // The records from `first` on, once there are `count` of them (fewer after a time-out).
    std::vector<ChatApiRecord> Wait(size_t first, size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(5), [&] { return records_.size() >= first + count; });
        // The min keeps the start inside the vector when fewer than `first` records came. The copy
        // runs to the end, so it can hold more than `count` records, which the exact size checks
        // in the tests would notice.
        return std::vector<ChatApiRecord>(records_.begin() + static_cast<long>(std::min(first, records_.size())),
                                          records_.end());
    }

    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }

    std::thread::id thread(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.at(index);
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ChatApiRecord> records_;
    std::vector<std::thread::id> threads_;
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVANTEL_COMMON_DOCUMENTS", parlone_test::TempFolder("dispatcher").c_str(), 1);
        // SetUp runs on the finished object, so Manager() resolves to a derived fixture's override
        // here.
        services_ = parlone_test::StartChatServices(Manager());
        dispatcher_ = std::make_unique<CChatWindowMsgHandle>(LoadChatSettings());
        // Set before the thread starts, so the first record already finds its receiver.
        dispatcher_->SetWindowFunction([this](const std::string& packet) { records_.Push(packet); });
        dispatcher_->StartThread();
    }

    void TearDown() override
    {
        // Destroyed by hand before the count: an anchor keeps a message handle open for as long as
        // the dispatcher lives.
        dispatcher_.reset();
        EXPECT_EQ(TIMOpenHandleCount(), 0);
    }

    virtual std::string Manager() const { return "M"; }

    void Post(int32_t id, const std::string& payload) { dispatcher_->PostApiRequest(_MESSAGE_ENTITY{id, payload}); }

    void Login(const std::string& agent)
    {
        const ChatSettings settings = LoadChatSettings();
        ChatLoginRecord login;
        login.sdkAppId = settings.appId;
        login.accountType = settings.accountType;
        login.appIdAt3rd = settings.appIdText;
        login.identifier = agent;
        Post(kRequestLogin, WriteLoginRecord(login));
    }

    // Waits until every request before it has been handled: a show request comes back as a record.
    void Fence()
    {
        // Read before the post, so a quick answer cannot be counted as an old record.
        const size_t before = records_.size();
        Post(kRequestShow, WriteShowRecord(ChatShowRecord{}));
        for (int i = 0; i < 500 && records_.Wait(before, 1).empty(); ++i) {
        }
        records_.Wait(before, 1);
    }

    // Uses up record 0, so it must be the first thing that produces records. Its ASSERTs need a
    // void function and end only this helper, not the calling test.
    void SignIn()
    {
        Login("1001");
        const auto signedIn = records_.Wait(0, 1);
        ASSERT_EQ(signedIn.size(), 1u);
        ASSERT_EQ(signedIn[0].target, kTargetOwnId);
    }

    // Builds one element in the relay's JSON form, where type 1 is a text; the tests below use 2
    // for a picture and 6 for a face.
    static Json::Value Text(const std::string& text)
    {
        Json::Value element(Json::objectValue);
        element["type"] = 1;
        element["text"] = text;
        return element;
    }

    // Members are destroyed in reverse order: dispatcher_ goes before records_, which its callback
    // writes to, and before the services it talks to.
    std::unique_ptr<platform_sim::chat_services> services_;
    Records records_;
    std::unique_ptr<CChatWindowMsgHandle> dispatcher_;
};

TEST_F(DispatcherTest, SignsInOnceWithTheServersIdentityOnTheSdkThread)
{
    Login("1001");
    const auto signedIn = records_.Wait(0, 1);
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(signedIn[0].target, kTargetOwnId);
    EXPECT_EQ(signedIn[0].kind, kKindSignedIn);
    EXPECT_EQ(signedIn[0].identifier, "1001");
    // The callback runs off the posting thread, which is why Records needs its lock.
    EXPECT_NE(records_.thread(0), std::this_thread::get_id());
    EXPECT_TRUE(dispatcher_->signedIn());
    EXPECT_TRUE(services_->relay().online("M_1001"));
    // The first request turns the agent number into the manager id "M"; the two joined, "M" and
    // "1001", give the account M_1001 that the second request asks a signature for.
    const std::vector<std::string> asked{"/login/info?agentno=1001", "/login/imsig?imcccountid=M_1001"};
    EXPECT_EQ(services_->requests(), asked);

    Login("1001");  // a second log-in while signed in asks nothing
    // Without the fence the next check could pass simply because the second log-in had not been
    // handled yet.
    Fence();
    EXPECT_EQ(services_->requests(), asked);
}

TEST_F(DispatcherTest, ReceivedElementsBecomeRecordsInOrder)
{
    SignIn();
    Json::Value elements(Json::arrayValue);
    elements.append(Text("first"));
    Json::Value face(Json::objectValue);
    face["type"] = 6;
    face["index"] = 7;
    elements.append(face);
    elements.append(Text("second"));
    const size_t before = records_.size();
    // One message from M_1002 to M_1001 with three elements, which must come out as three records.
    services_->relay().inject("M_1002", "M_1001", elements);
    const auto got = records_.Wait(before, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, kKindText);
    EXPECT_EQ(got[0].items, std::vector<std::string>{"first"});
    EXPECT_EQ(got[1].kind, kKindFace);
    // The numeric index 7 travels as the decimal text "7".
    EXPECT_EQ(got[1].items, std::vector<std::string>{"7"});
    EXPECT_TRUE(got[1].time.empty());
    EXPECT_EQ(got[2].items, std::vector<std::string>{"second"});
    for (const ChatApiRecord& record : got) {
        EXPECT_EQ(record.identifier, "M_1002");
        EXPECT_EQ(record.target, kTargetColleague);
        EXPECT_FALSE(record.history);
    }
    // The message is the sender's anchor; no other handle stays open.
    EXPECT_EQ(dispatcher_->anchorCount(), 1u);
    EXPECT_EQ(TIMOpenHandleCount(), 1);
}

TEST_F(DispatcherTest, PicturesAreFetchedOnlyFromTheServiceHostUnderHashedNames)
{
    SignIn();
    const std::string png = parlone_test::PngBytes(3, 2, Qt::red);
    Json::Value picture(Json::objectValue);
    picture["type"] = 2;
    // The sender's name steps out of the folder; the path checks below prove that it has no part
    // in the stored name.
    picture["name"] = "..\\..\\evil.png";
    // Sent as hex, because raw PNG bytes are not valid JSON text.
    picture["data"] = tim::to_hex(png);
    Json::Value elements(Json::arrayValue);
    elements.append(picture);
    size_t before = records_.size();
    services_->relay().inject("M_1002", "M_1001", elements);
    auto got = records_.Wait(before, 1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].kind, kKindPicture);
    ASSERT_EQ(got[0].items.size(), 1u);
    const ChatImageRecord image = ReadImageRecord(got[0].items[0]);
    EXPECT_TRUE(image.downloaded);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.size, static_cast<int32_t>(png.size()));
    // rfind with position 0 matches only at the start, so this means "the path begins with the
    // picture folder".
    EXPECT_EQ(image.path.rfind(dispatcher_->pictureFolder() + "/", 0), 0u);
    EXPECT_EQ(image.path.find(".."), std::string::npos);
    std::ifstream file(image.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), png);

    // An address on another host is not fetched; the record still comes.
    services_->relay().set_picture_base("http://localhost:" + std::to_string(services_->sign_in_port()));
    before = records_.size();
    services_->relay().inject("M_1002", "M_1001", elements);
    got = records_.Wait(before, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(ReadImageRecord(got[0].items[0]).downloaded);
}

TEST_F(DispatcherTest, HistoryPagesBackFromTheAnchorFifteenAtATime)
{
    for (int i = 0; i < 20; ++i) {  // kept by the service while the agent is away
        Json::Value elements(Json::arrayValue);
        elements.append(Text("t" + std::to_string(i)));
        services_->relay().inject("M_1002", "M_1001", elements);
    }
    SignIn();
    // Asks for one page with request code 8 and collects the texts in order of arrival, newest
    // first. Each call goes on from the anchor the previous one left, so the calls cannot be
    // swapped.
    auto page = [this](size_t expected) {
        const size_t before = records_.size();
        dispatcher_->HandleWindowRequest(8, "M_1002", QString(), 0, 0);
        std::vector<std::string> texts;
        for (const ChatApiRecord& record : records_.Wait(before, expected)) {
            EXPECT_TRUE(record.history);
            EXPECT_EQ(record.current, "M_1002");
            EXPECT_EQ(record.time.find('/') != std::string::npos, true);
            texts.push_back(record.items.at(0));
        }
        return texts;
    };
    // Of t0 to t19 the first page takes 15, t19 down to t5; the remaining five, t4 to t0, make the
    // second.
    const auto first = page(15);
    ASSERT_EQ(first.size(), 15u);
    EXPECT_EQ(first.front(), "t19");
    EXPECT_EQ(first.back(), "t5");
    const auto second = page(5);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second.front(), "t4");
    EXPECT_EQ(second.back(), "t0");
    // Only the anchor stays open of all those messages.
    EXPECT_EQ(dispatcher_->anchorCount(), 1u);
    EXPECT_EQ(TIMOpenHandleCount(), 1);
}

TEST_F(DispatcherTest, SentMessagesReportTheirOutcomeAndTheFirstBecomesTheAnchor)
{
    SignIn();
    const size_t before = records_.size();
    // The return value is the number of messages made from the content, not their outcome; that
    // follows as a record carrying the last argument, here 7.
    EXPECT_EQ(dispatcher_->HandleWindowRequest(1, "M_1002", "hi", kTargetVisitor, 7), 1);
    auto got = records_.Wait(before, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, kTargetVisitor);
    EXPECT_EQ(got[0].kind, kKindSendAccepted);
    EXPECT_EQ(got[0].items, std::vector<std::string>{"7"});
    EXPECT_EQ(dispatcher_->anchorCount(), 1u);

    // Two picture codes: two messages in order; a missing file fails on its own. The folder's name
    // holds "/c", which starts no code.
    const std::string folder = parlone_test::TempFolder("pictures") + "/cats";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is sent.
    std::ofstream(folder + "/a.png", std::ios::binary) << parlone_test::PngBytes(2, 2, Qt::blue);
    const QString content = QString::fromStdString("/c[\"" + folder + "/a.png\"]/c[\"" + folder + "/missing.png\"]");
    EXPECT_EQ(dispatcher_->HandleWindowRequest(2, "M_1002", content, kTargetColleague, 8), 2);
    // Skips the outcome of the text above.
    got = records_.Wait(before + 1, 2);
    ASSERT_EQ(got.size(), 2u);
    int accepted = 0;
    // Counted rather than checked by position, so either outcome may come first.
    for (const ChatApiRecord& record : got)
        accepted += record.kind == kKindSendAccepted ? 1 : 0;
    EXPECT_EQ(accepted, 1);

    // Faces: an empty argument sends face 0, a non-digit one sends nothing.
    EXPECT_EQ(dispatcher_->HandleWindowRequest(3, "M_1002", "/f[\"\"]", kTargetColleague, 9), 1);
    EXPECT_EQ(dispatcher_->HandleWindowRequest(3, "M_1002", "/f[\"7a\"]", kTargetColleague, 9), 0);
    // One text and two pictures gave three outcomes, so the face's is at before + 3. Waiting for
    // it makes sure the relay has the face before its list is read.
    records_.Wait(before + 3, 1);
    const auto carried = services_->relay().carried();
    // The text, the picture that exists and face 0; the missing file and the "7a" face never reach
    // the relay.
    ASSERT_EQ(carried.size(), 3u);
    EXPECT_EQ(carried[0]["elems"][0]["text"].asString(), "hi");
    EXPECT_EQ(carried[0]["from"].asString(), "M_1001");
    EXPECT_EQ(carried[1]["elems"][0]["type"].asInt(), 2);
    EXPECT_EQ(carried[2]["elems"][0]["index"].asInt(), 0);
    EXPECT_EQ(dispatcher_->anchorCount(), 1u);
}

TEST_F(DispatcherTest, ATextTooLongForARecordIsRefusedWhole)
{
    SignIn();
    // Each 'x' is one byte in UTF-8, so this is exactly one byte over the limit.
    const QString text(static_cast<int>(CChatWindowMsgHandle::kMaxTextBytes) + 1, 'x');
    EXPECT_EQ(dispatcher_->HandleWindowRequest(1, "M_1002", text, 0, 1), 0);
    EXPECT_TRUE(services_->relay().carried().empty());
}

// Same fixture, but the sign-in server hands out an empty manager id.
class EmptyManagerTest : public DispatcherTest {
    std::string Manager() const override { return ""; }
};

TEST_F(EmptyManagerTest, AnEmptyManagerIdStopsTheSignInBeforeTheSignature)
{
    Login("1001");
    // A stopped sign-in is proved by a request that is absent, so the log-in must have been
    // handled before the list is read.
    Fence();
    EXPECT_EQ(services_->requests(), std::vector<std::string>{"/login/info?agentno=1001"});
    EXPECT_FALSE(dispatcher_->signedIn());
}

}  // namespace
}  // namespace parlone
