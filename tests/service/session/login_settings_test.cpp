/*
 * Checks the steps that prepare a login, without an agent or a network. The desktop's call is
 * parsed into a login_info, select_login_server turns that record into a list of candidate
 * addresses, and read_login_hosts supplies the default hosts from the settings. A typed host and
 * the default hosts take separate paths, chosen by login_server_opt. A fake resolver takes the
 * place of name look-up and records the names it was asked for, so the tests can also prove that
 * no look-up took place.
 */
#include "service/session/login_info.h"

#include "platform/test_support.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace
{

using namespace quorvex;

std::string login_call(const std::string& corp, const std::string& account, const std::string& password, int16_t word,
                       const std::string& host)
{
    link_frame_writer frame(Class_FuncCall, dispidActionLogon2, "ActionLogon2");
    frame.put_text(corp).put_text(account).put_text(password).put_int16(word).put_text(host);
    // The size is given because the frame is binary: built from the pointer alone, the string
    // would end at the first zero byte.
    return std::string(frame.data(), static_cast<size_t>(frame.size()));
}

TEST(LoginInfo, ParseSplitsTheOptionWord)
{
    const struct {
        int16_t word;
        uint8_t opt;
        // The low byte becomes login_server_opt and the high byte is_use_gui. 0xFF02 is negative
        // as an int16_t, so the last case shows that the sign does not disturb the split: 0x02
        // gives 2 and 0xFF gives 255.
        uint8_t gui;
    } cases[] = {{0x0000, 0, 0}, {0x0001, 1, 0}, {0x0100, 0, 1}, {static_cast<int16_t>(0xFF02), 2, 0xFF}};
    for (const auto& c : cases) {
        login_info info;
        const std::string bytes = login_call("corp", "agent7", "secret", c.word, "10.0.0.1");
        ASSERT_TRUE(info.parse(bytes.data(), static_cast<int32_t>(bytes.size())));
        EXPECT_EQ(info.corp, "corp");
        EXPECT_EQ(info.account, "agent7");
        EXPECT_EQ(info.password, "secret");
        EXPECT_EQ(info.login_server_host, "10.0.0.1");
        // Without the cast the last case would compare 65282 with -254.
        EXPECT_EQ(info.option_word, static_cast<uint16_t>(c.word));
        EXPECT_EQ(info.login_server_opt, c.opt);
        EXPECT_EQ(info.is_use_gui, c.gui);
    }
}

TEST(LoginInfo, CutCallLeavesTheRecordUnchanged)
{
    const std::string whole = login_call("corp", "agent7", "secret", 1, "10.0.0.1");
    // The longest cut loses only the last byte of the host, when corp could already have been
    // read. That corp still holds its old value shows that a failed parse does not leave it half
    // done.
    for (const size_t cut : {size_t{4}, size_t{20}, whole.size() - 1}) {
        login_info info;
        info.corp = "before";
        EXPECT_FALSE(info.parse(whole.data(), static_cast<int32_t>(cut)));
        EXPECT_EQ(info.corp, "before");
    }
}

TEST(LoginInfo, DumpNeverHoldsThePassword)
{
    login_info info;
    info.corp = "corp";
    info.account = "agent7";
    info.password = "s3cr3t-pass";
    info.login_server_host = "h";
    info.login_server_opt = 1;
    // The whole text is compared, so a field added to the dump fails here and has to be looked at
    // before it is accepted.
    EXPECT_EQ(info.dump(), "corp              = corp\naccount           = agent7\nlogin_server_host = h\n"
                           "login_server_opt  = 1\nis_use_gui = 0");
}

// A resolver that knows a few names and records what it was asked.
struct fake_dns {
    std::map<std::string, std::vector<uint32_t>> names;
    std::vector<std::string> asked;
    login_host_resolver resolver()
    {
        // The resolver points back to this object, so the fake must outlive every use of it.
        return [this](const std::string& host, int32_t timeout_ms) {
            EXPECT_EQ(timeout_ms, 2000);
            asked.push_back(host);
            const auto found = names.find(host);
            // An unknown name gives an empty list, which is how a failed look-up appears to the
            // caller.
            return found == names.end() ? std::vector<uint32_t>() : found->second;
        };
    }
};

using candidates = std::vector<std::pair<uint32_t, uint16_t>>;

TEST(LoginServerChoice, TypedHostMustBeOneHostsAddress)
{
    const struct {
        const char* host;
        // Address in network byte order, as inet_addr gives it, and a port that is 0 in these
        // cases.
        candidates expected;
    } cases[] = {
        {"10.0.0.1", {{inet_addr("10.0.0.1"), 0}}},
        {"", {}},                // would be the broadcast address
        {"255.255.255.255", {}}, // broadcast
        {"224.0.0.5", {}},       // multicast
        {"0.0.0.0", {}},
        {"login.example", {}}, // not a dotted address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        fake_dns dns;
        login_info info;
        info.login_server_opt = 1;
        info.login_server_host = c.host;
        // A position left from an earlier choice must go back to 0, or it would point past the new
        // list, which has one entry at most.
        info.position = 3;
        select_login_server(info, {"first.example", "second.example"}, dns.resolver());
        EXPECT_EQ(info.addresses, c.expected);
        EXPECT_EQ(info.position, 0u);
        // The default hosts are passed in as well but must not be used, and a typed name such as
        // login.example is refused instead of being looked up.
        EXPECT_TRUE(dns.asked.empty());
        EXPECT_EQ(info.login_server_host, c.host);
    }
}

TEST(LoginServerChoice, DefaultHostsAreResolvedInTurn)
{
    const uint32_t a1 = inet_addr("10.0.0.1"), a2 = inet_addr("10.0.0.2"), b1 = inet_addr("10.0.1.1");
    const uint32_t broadcast = INADDR_BROADCAST, group = inet_addr("239.1.1.1");
    const struct {
        std::map<std::string, std::vector<uint32_t>> names;
        candidates expected;
        // The second host is asked only when the first gives nothing: with a1 and a2 for the
        // first, b1 is never fetched. In the last case broadcast and multicast addresses are
        // dropped and a1 alone remains.
        std::vector<std::string> asked;
    } cases[] = {
        {{{"first.example", {a1, a2}}, {"second.example", {b1}}}, {{a1, 0}, {a2, 0}}, {"first.example"}},
        {{{"second.example", {b1}}}, {{b1, 0}}, {"first.example", "second.example"}},
        {{}, {}, {"first.example", "second.example"}},
        {{{"first.example", {broadcast, group, a1}}}, {{a1, 0}}, {"first.example"}},
    };
    for (const auto& c : cases) {
        fake_dns dns;
        dns.names = c.names;
        login_info info;
        info.login_server_host = "typed.example";
        // An address from an earlier choice must be replaced, not added to; when neither name
        // resolves, the list ends empty.
        info.addresses = {{a2, 0}};
        select_login_server(info, {"first.example", "second.example"}, dns.resolver());
        EXPECT_EQ(info.addresses, c.expected);
        EXPECT_EQ(dns.asked, c.asked);
        // The record names the first default host even when the address came from the second, as
        // b1 does in the second case.
        EXPECT_EQ(info.login_server_host, "first.example");
    }
}

TEST(LoginServerChoice, DefaultHostsAreSettings)
{
    test_support::temp_dir documents;
    test_support::scoped_env env("ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str());
    // Read while the folder has no settings file yet, so these are the built-in hosts.
    const login_hosts built_in = read_login_hosts();
    EXPECT_FALSE(built_in.first.empty());
    EXPECT_FALSE(built_in.second.empty());

    const std::filesystem::path folder = std::filesystem::path(documents.path()) / "Orvantel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Config.ini")
        << "[LoginSettings]\nDefaultLoginHost=127.0.0.5\nDefaultLoginHost2=localhost\n";
    // The second read must see the file written since the first one, so the built-in values may
    // not be remembered.
    const login_hosts set = read_login_hosts();
    EXPECT_EQ(set.first, "127.0.0.5");
    EXPECT_EQ(set.second, "localhost");
}

} // namespace
