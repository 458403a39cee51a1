/*
 * Drives a SessionTable with a clock that the test moves by hand, so idle times can be set to the
 * millisecond without waiting. A test adds or touches records, moves now_ on and asks
 * CollectTimedOut which ones have just become due for a warning or have expired. CollectTimedOut
 * refills the vector it is given, whereas CopyAll appends.
 */
#include "desktop/foundation/SessionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tambra::SessionTable;
using tambra::WebChatSession;

WebChatSession talk(const std::string& id)
{
    WebChatSession s;
    s.callType = "web";
    s.callId = id;
    return s;
}

std::vector<std::string> ids(const std::vector<WebChatSession>& sessions)
{
    std::vector<std::string> out;
    for (const WebChatSession& s : sessions) out.push_back(s.callId);
    return out;
}

class SessionTableTest : public ::testing::Test {
protected:
    // The table reads this through its lambda, so changing it is enough to let time pass. The wrap
    // is 4096 ms away and each test crosses it, so idle time must be an unsigned difference.
    uint32_t now_ = 0xFFFFF000u;  // close to the tick's wrap
    SessionTable table_{[this] { return now_; }};
    std::vector<WebChatSession> out_;
};

TEST_F(SessionTableTest, ExpiryIsStrictlyPastTheLimit)
{
    EXPECT_EQ(table_.GetExpiryMs(), 180000u);
    EXPECT_EQ(table_.GetWarningMs(), 60000u);
    table_.Add(talk("a"));
    now_ += 60000;
    EXPECT_TRUE(table_.CollectTimedOut(out_).empty());
    now_ += 1;
    ASSERT_EQ(table_.CollectTimedOut(out_).size(), 1u);
    EXPECT_TRUE(out_[0].warned);
    EXPECT_FALSE(out_[0].expired);
    now_ += 120000 - 1;  // idle exactly 180000: warned already, not expired
    EXPECT_TRUE(table_.CollectTimedOut(out_).empty());
    now_ += 1;
    ASSERT_EQ(table_.CollectTimedOut(out_).size(), 1u);
    EXPECT_TRUE(out_[0].expired);
    EXPECT_TRUE(table_.CollectTimedOut(out_).empty());  // gone
    // Touching an expired record must not bring it back.
    table_.Touch("a");
    std::vector<WebChatSession> all;
    table_.CopyAll(all);
    EXPECT_TRUE(all.empty());
}

TEST_F(SessionTableTest, WarnedOncePerQuietSpell)
{
    table_.Add(talk("a"));
    now_ += 60001;
    EXPECT_EQ(table_.CollectTimedOut(out_).size(), 1u);
    now_ += 1000;
    EXPECT_TRUE(table_.CollectTimedOut(out_).empty());
    // Starts a new quiet spell, so a second warning becomes due.
    table_.Touch("a");
    now_ += 60001;
    ASSERT_EQ(table_.CollectTimedOut(out_).size(), 1u);
    EXPECT_FALSE(out_[0].handled);
}

TEST_F(SessionTableTest, Limits)
{
    // Takes seconds: the expiry, then how long before it the warning comes. 300 and 60 warn after
    // 240 s.
    table_.SetTimeouts(300, 60);
    EXPECT_EQ(table_.GetExpiryMs(), 300000u);
    EXPECT_EQ(table_.GetWarningMs(), 240000u);

    // A warning before the start of the spell is never reached: the record expires unwarned.
    table_.SetTimeouts(10, 20);
    table_.Add(talk("a"));
    now_ += 10000;
    EXPECT_TRUE(table_.CollectTimedOut(out_).empty());
    now_ += 1;
    ASSERT_EQ(table_.CollectTimedOut(out_).size(), 1u);
    EXPECT_TRUE(out_[0].expired);
}

TEST_F(SessionTableTest, AddReplacesAndRemoveAndOrder)
{
    table_.Add(talk("b"));
    table_.Add(talk("a"));
    table_.Add(talk("C"));
    now_ += 60001;
    EXPECT_EQ(ids(table_.CollectTimedOut(out_)), (std::vector<std::string>{"C", "a", "b"}));  // byte order

    WebChatSession again = talk("a");
    again.warned = true;
    again.caller = "new";
    table_.Add(again);  // a new quiet spell, flags cleared
    // Starts with one entry to show that CopyAll keeps what is there.
    std::vector<WebChatSession> all{talk("kept")};
    table_.CopyAll(all);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"kept", "C", "a", "b"}));
    EXPECT_EQ(all[2].caller, "new");
    EXPECT_FALSE(all[2].warned);

    table_.Remove("nobody", false);
    table_.Remove("b", false);
    all.clear();
    table_.CopyAll(all);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"C", "a"}));
    // With true the id is ignored and the table is emptied.
    table_.Remove("whatever", true);
    all.clear();
    table_.CopyAll(all);
    EXPECT_TRUE(all.empty());
}

}  // namespace
