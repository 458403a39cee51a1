/*
 * Runs CEnvironment's Load and Save against a real INI file in a temporary folder and checks the
 * outcome on disk through a separate CIniFile, so a value that is right only in memory does not
 * pass. Passwords go to a fake keyring shared by the CEnvironment objects of one test, which lets
 * a second object stand for the next start of the program. Several tests rewrite the file behind a
 * loaded object, because Save has to merge its own changes into what the file holds by then. The
 * last test does the same with a second process writing in parallel.
 */
#include "desktop/foundation/Environment.h"

#include "desktop/foundation/Globals.h"
#include "desktop/foundation/IniFile.h"
#include "desktop/foundation/PasswordVault.h"
#include "platform/test_support.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/scrambler.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The keyring of a test: a map, or no keyring at all.
class FakeVault : public PasswordVault {
public:
    // With answers false it acts as a machine without a keyring: Store keeps nothing and reports
    // failure, and Lookup finds nothing.
    explicit FakeVault(bool answers = true) : answers_(answers) {}
    bool Store(const std::string& name, const std::string& secret) override
    {
        if (answers_) secrets[name] = secret;
        return answers_;
    }
    std::optional<std::string> Lookup(const std::string& name) override
    {
        const auto found = secrets.find(name);
        // The flag is tested as well as the map, so even a secret put straight into the map stays
        // hidden when there is no keyring.
        if (!answers_ || found == secrets.end()) return std::nullopt;
        return found->second;
    }
    bool Forget(const std::string& name) override
    {
        secrets.erase(name);
        return answers_;
    }
    // Public so that a test can check what was stored, and under which name, without going through
    // Lookup.
    std::map<std::string, std::string> secrets;

private:
    bool answers_;
};

// Members are built in the order they are declared, so dir_ has to stay first: both environment
// variables and path_ take their values from it.
class Environment : public ::testing::Test {
protected:
    // These are globals of the whole test program, and Load changes at least g_MakeLog, so each
    // test has to start from the same values whichever ran before it.
    void SetUp() override
    {
        g_MakeLog = 1;
        g_JumpPageUrl = kDefaultJumpPageUrl;
        g_LogDir = dir_.path() + "/log/";
    }

    // The vault is handed over before the caller can load or save, since Load already moves
    // passwords into it. Each object made in one test gets the same vault.
    std::unique_ptr<CEnvironment> Make()
    {
        auto env = std::make_unique<CEnvironment>();
        env->SetPasswordVault(vault_);
        return env;
    }

    // Parses the file afresh on each call, so a result taken before a later Save does not show
    // that Save.
    CIniFile ReadBack() const
    {
        CIniFile ini(path_);
        ini.ReadFile();
        return ini;
    }

    test_support::temp_dir dir_;
    test_support::scoped_env documents_{"ORVANTEL_COMMON_DOCUMENTS", dir_.path().c_str()};
    test_support::scoped_env runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
    const std::string path_ = dir_.path() + "/Config.ini";
    std::shared_ptr<FakeVault> vault_ = std::make_shared<FakeVault>();
};

TEST_F(Environment, FirstRunWritesEveryKeyWithItsFirstRunValue)
{
    auto env = Make();
    // There is no file yet, so Load reports false; the Save after it must still succeed and fill
    // in the first-run values.
    EXPECT_FALSE(env->Load(path_));
    ASSERT_TRUE(env->Save(path_));
    const CIniFile ini = ReadBack();
    EXPECT_EQ(ini.SectionCount(), 26);
    int keys = 0;
    for (int s = 0; s < ini.SectionCount(); ++s) keys += ini.KeyCount(s);
    EXPECT_EQ(keys, 111);  // the 110 keys and the jump page's address
    EXPECT_EQ(ini.SectionName(0), "DataTrans");
    EXPECT_EQ(ini.SectionName(25), "ClientUISetting");
    const std::map<std::pair<std::string, std::string>, std::string> expected = {
        {{"LoginSettings", "define"}, "0"},   {{"RecSettings", "RecOption"}, "1"}, {{"Sound", "PCSpeaker"}, "1"},
        {{"Sound", "Micphone"}, "21845"},     {{"Sound", "MicAttenuation"}, "0"}, {{"Sound", "MicCtrl"}, "0"},
        {{"System", "AutoReset"}, "1"},       {{"redundancy", "redundancyRate"}, "0"}, {{"Log", "MakeLog"}, "1"},
        {{"SipPhone", "SipPhoneIP"}, "0.0.0.0"}, {{"VirtualApp", "VirtualOCXIP"}, "0.0.0.0"},
        {{"ClientUISetting", "UnuseResetBtnAgents"}, ""}, {{"Sound", "AecErl"}, "30"},
        {{"Volume", "AgentVolume"}, "1.000000"}, {{"System", "MarovendKey"}, ""}, {{"SMS", "SMSServerIP"}, ""},
        {{"AgentOcxPort", "OcxPort"}, "57498"}, {{"Update", "ServerHost"}, ""},
        {{"WebMonitor", "AllowedAddresses"}, ""}, {{"LoginSettings", "PageLoginPassword"}, ""}};
    // The fallback "<missing>" tells a key that was written empty from one that was not written at
    // all; without it the rows expecting "" would pass for both.
    for (const auto& [where, value] : expected)
        EXPECT_EQ(ini.GetValue(where.first, where.second, "<missing>"), value) << where.first << " " << where.second;
}

TEST_F(Environment, MissingKeysTakeTheirMissingValues)
{
    test_support::write_file(path_, "[DataTrans]\nServerIP=10.0.0.1\n");
    auto env = Make();
    ASSERT_TRUE(env->Load(path_));
    EXPECT_EQ(env->ServerIP, "10.0.0.1");
    EXPECT_EQ(env->define, 1);
    EXPECT_EQ(env->RecOption, 0);
    EXPECT_EQ(env->PCSpeaker, 0);
    EXPECT_EQ(env->Micphone, 65535);
    EXPECT_EQ(env->MicAttenuation, 1);
    EXPECT_EQ(env->AutoReset, 0);
    // SetUp left this at 1, so the 0 shows that Load writes the global even when the file lacks
    // the key.
    EXPECT_EQ(g_MakeLog, 0);
    EXPECT_EQ(env->SipPhoneIP, "");
    EXPECT_FLOAT_EQ(env->PlayZoom, 1.0f);
}

// Save has to compare with what was loaded and start from the file as it is now. This object still
// holds trunks=A, which it never changed, so the B written meanwhile wins, while AgentVolume goes
// from 0.5 to 1.000000 because it was changed here.
TEST_F(Environment, SaveChangesOnlyWhatThisObjectChangedAndKeepsTheRest)
{
    test_support::write_file(path_, "; written by hand\n[OutDialMode]\ntrunks=A\n; the service's\nCustomKey=kept\n"
                                    "[Volume]\nAgentVolume=0.5\n[Unknown]\nx=1\n");
    auto env = Make();
    ASSERT_TRUE(env->Load(path_));
    // The service changes its key after our load.
    test_support::write_file(path_, "; written by hand\n[OutDialMode]\ntrunks=B\n; the service's\nCustomKey=kept\n"
                                    "[Volume]\nAgentVolume=0.5\n[Unknown]\nx=1\n");
    env->AgentVolume = 1.0f;
    // The file has no WebURL section, so this change also checks that Save adds a missing section
    // and key.
    env->GUISupportIEVersion = 10;
    ASSERT_TRUE(env->Save(path_));
    const CIniFile ini = ReadBack();
    EXPECT_EQ(ini.GetValue("OutDialMode", "trunks"), "B");
    EXPECT_EQ(ini.GetValue("OutDialMode", "CustomKey"), "kept");
    EXPECT_EQ(ini.GetValue("Unknown", "x"), "1");
    EXPECT_EQ(ini.GetValue("Volume", "AgentVolume"), "1.000000");
    EXPECT_EQ(ini.GetValue("WebURL", "GUISupportIEVersion"), "10");
    EXPECT_EQ(ini.HeaderCommentAt(0), " written by hand");
    EXPECT_EQ(ini.SectionCommentAt("OutDialMode", 0), " the service's");
    EXPECT_EQ(ini.SectionName(0), "OutDialMode");  // the file's order stays
}

TEST_F(Environment, AFileWithBadLinesIsNeverResetToFirstRunValues)
{
    const std::string text = "\xEF\xBB\xBF[RecSettings]\nRecOption=0\n\tbroken line\n[Sound]\nMicphone=100\n";
    test_support::write_file(path_, text);
    auto env = Make();
    // One unreadable line does not make the load fail: the keys before and after it count, and
    // Micphone is read as 100.
    ASSERT_TRUE(env->Load(path_));
    EXPECT_EQ(env->Micphone, 100);
    ASSERT_TRUE(env->Save(path_));
    const CIniFile ini = ReadBack();
    EXPECT_EQ(ini.GetValue("RecSettings", "RecOption"), "0");
    EXPECT_EQ(ini.GetValue("Sound", "Micphone"), "100");
    // The backup equals the original byte for byte, with its byte-order mark and the broken line,
    // which the rewritten file would otherwise lose for good.
    EXPECT_EQ(test_support::read_file(path_ + ".bak"), text);
    EXPECT_NE(test_support::read_file(g_LogDir + "Orvantel_GUI.log").find("unreadable line"), std::string::npos);

    // The start-up saves after a load that failed: only what the file lacks is filled in.
    test_support::write_file(path_, "\tgarbage\n;kept comment\n");
    auto fresh = Make();
    EXPECT_FALSE(fresh->Load(path_));
    ASSERT_TRUE(fresh->Save(path_));
    EXPECT_EQ(ReadBack().HeaderCommentAt(0), "kept comment");
    test_support::write_file(path_, "[RecSettings]\n\tjunk\nRecOption=0\n");
    // Saves without any Load. The object holds its first-run values, yet the 0 in the file has to
    // survive, so Save must look at the file before it fills in defaults.
    auto unloaded = Make();
    ASSERT_TRUE(unloaded->Save(path_));
    EXPECT_EQ(ReadBack().GetValue("RecSettings", "RecOption"), "0");  // not the first-run 1
}

TEST_F(Environment, UnuseResetBtnAgentsIsSortedUniqueAndOnlyGrowsOnLoad)
{
    test_support::write_file(path_, "[ClientUISetting]\nUnuseResetBtnAgents=b;a;;a\n");
    auto env = Make();
    ASSERT_TRUE(env->Load(path_));
    // "b;a;;a" splits into b, a, an empty entry and a again; sorting and dropping the repeat
    // leaves three entries, the empty one first. That is why the saved list below begins with a
    // semicolon.
    EXPECT_EQ(env->UnuseResetBtnAgents, (std::vector<std::string>{"", "a", "b"}));
    env->UnuseResetBtnAgents.push_back("c");
    ASSERT_TRUE(env->Save(path_));
    EXPECT_EQ(ReadBack().GetValue("ClientUISetting", "UnuseResetBtnAgents"), ";a;b;c");
    test_support::write_file(path_, "[ClientUISetting]\nUnuseResetBtnAgents=a\n");
    // Load adds the file's entries to those in memory instead of replacing them, so the shorter
    // list in the file removes nothing and the next Save writes all four back.
    ASSERT_TRUE(env->Load(path_));
    EXPECT_EQ(env->UnuseResetBtnAgents.size(), 4u);
    ASSERT_TRUE(env->Save(path_));
    EXPECT_EQ(ReadBack().GetValue("ClientUISetting", "UnuseResetBtnAgents"), ";a;b;c");
}

// Secrets left in the file (the saved password, the deployment's page-login password) move to the keyring.
TEST_F(Environment, ALegacySavedPasswordMovesToTheKeyringAndLeavesTheFile)
{
    // Only LoginPassWord is stored scrambled in the old file; the other two passwords are plain
    // text, so Load has to handle both forms.
    const std::string legacy = quorvex::scramble_and_base64("s3cret!");
    test_support::write_file(path_, "[LoginSettings]\nLoginPassWord=" + legacy +
                                        "\nLoginUserName=agent\nPageLoginPassword=246810\n[LocalAdmin]\nPwd=admin-pw\n");
    auto env = Make();
    ASSERT_TRUE(env->Load(path_));
    EXPECT_EQ(env->LoginPassWord, "s3cret!");
    EXPECT_EQ(env->PageLoginPassword, "246810");
    EXPECT_EQ(vault_->secrets["PageLoginPassword"], "246810");
    EXPECT_EQ(vault_->secrets["LoginPassWord"], "s3cret!");
    EXPECT_EQ(vault_->secrets["LocalAdminPwd"], "admin-pw");
    // No Save has been called yet: Load itself rewrote the file. The keys stay with empty values,
    // which the "<missing>" fallback proves.
    const CIniFile ini = ReadBack();
    EXPECT_EQ(ini.GetValue("LoginSettings", "LoginPassWord", "<missing>"), "");
    EXPECT_EQ(ini.GetValue("LocalAdmin", "Pwd", "<missing>"), "");
    EXPECT_EQ(ini.GetValue("LoginSettings", "PageLoginPassword", "<missing>"), "");
    EXPECT_EQ(ini.GetValue("LoginSettings", "LoginUserName"), "agent");

    env->LoginPassWord = "new password";
    ASSERT_TRUE(env->Save(path_));
    EXPECT_EQ(vault_->secrets["LoginPassWord"], "new password");
    EXPECT_EQ(test_support::read_file(path_).find("new password"), std::string::npos);
    // A new object with the same vault stands for the next start; it gets the password although
    // its plain text is not in the file.
    auto again = Make();
    ASSERT_TRUE(again->Load(path_));
    EXPECT_EQ(again->LoginPassWord, "new password");
}

// A file with an unreadable line is kept as a backup before its legacy passwords leave it: the
// backup keeps that line and the other keys, never the passwords.
TEST_F(Environment, TheBackupOfAFileWithLegacyPasswordsHoldsNoSecret)
{
    // The text mixes CRLF and LF line ends on purpose. The backup must keep each as it was and
    // empty just the two password values, so it cannot be made by rendering the parsed file, which
    // writes LF and drops the broken line.
    const std::string legacy = quorvex::scramble_and_base64("s3cret!");
    test_support::write_file(path_, "[LoginSettings]\r\nLoginPassWord=" + legacy +
                                        "\r\nLoginUserName=agent\r\n\tbroken line\r\n[LocalAdmin]\nPwd=admin-pw\n");
    auto env = Make();
    ASSERT_TRUE(env->Load(path_));
    EXPECT_EQ(vault_->secrets["LocalAdminPwd"], "admin-pw");
    EXPECT_EQ(test_support::read_file(path_ + ".bak"),
              "[LoginSettings]\r\nLoginPassWord=\r\nLoginUserName=agent\r\n\tbroken line\r\n[LocalAdmin]\nPwd=\n");
}

TEST_F(Environment, WithoutAKeyringNoPasswordIsKept)
{
    // Has to be replaced before Make, which passes on whatever vault_ holds at that moment.
    vault_ = std::make_shared<FakeVault>(false);
    auto env = Make();
    env->LoginPassWord = "typed";
    // A keyring that refuses the password does not make Save fail; the password is simply absent
    // at the next start.
    ASSERT_TRUE(env->Save(path_));
    EXPECT_EQ(test_support::read_file(path_).find("typed"), std::string::npos);
    auto again = Make();
    ASSERT_TRUE(again->Load(path_));
    EXPECT_EQ(again->LoginPassWord, "");
}

TEST(KeyringVault, NoKeyringServiceMeansNothingIsKept)
{
    test_support::temp_dir dir;
    const std::string bus = "unix:path=" + dir.path() + "/no-bus";
    // The address names a socket that does not exist in the new folder and is set before the vault
    // is made, so the test cannot reach the keyring of whoever runs it. Both calls must then
    // report failure or nothing.
    test_support::scoped_env address("DBUS_SESSION_BUS_ADDRESS", bus.c_str());
    const auto vault = MakeKeyringVault();
    EXPECT_FALSE(vault->Store("LoginPassWord", "secret"));
    EXPECT_EQ(vault->Lookup("LoginPassWord"), std::nullopt);
}

// The service of one session (another runtime folder, as an ssh login has) and the desktop of another
// meet at the one lock beside the file.
TEST_F(Environment, AServiceProcessAndTheDesktopSavingAtOnceLoseNothing)
{
    constexpr int kRounds = 40;
    auto env = Make();
    // Creates the file before the fork, so both processes start from the same complete one.
    ASSERT_TRUE(env->Save(path_));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors and exit handlers; otherwise it
    // would clean up the parent's temporary folder and go on running tests.
    if (child == 0) {
        const std::string session = dir_.path() + "/other-session";
        ::mkdir(session.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
        // The service's side: its own keys through its own INI code, saved after every change.
        for (int i = 1; i <= kRounds; ++i) {
            quorvex::ini_file service(path_, dir_.path() + "/none.ini");
            service.set_value("OutDialMode", "trunks", std::to_string(i));
            service.set_value("Service", "Round" + std::to_string(i), "done");
        }
        ::_exit(0);
    }
    for (int i = 1; i <= kRounds; ++i) {
        env->Load(path_);
        // OnHookDelay lives in the same section as the service's trunks, so a Save that wrote back
        // whole sections would undo the other side's change.
        env->OnHookDelay = i;
        env->UnuseResetBtnAgents.push_back("agent" + std::to_string(i));
        EXPECT_TRUE(env->Save(path_));
    }
    // Waits for the child before the file is read, so that its last round is in it, and fails if
    // the child crashed.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const CIniFile ini = ReadBack();
    EXPECT_EQ(ini.GetValue("OutDialMode", "trunks"), std::to_string(kRounds));
    EXPECT_EQ(ini.GetValue("OutDialMode", "OnHookDelay"), std::to_string(kRounds));
    // trunks shows only the last write, but each round left a key of its own, so an update lost in
    // any of the 40 rounds leaves a gap here.
    for (int i = 1; i <= kRounds; ++i)
        EXPECT_EQ(ini.GetValue("Service", "Round" + std::to_string(i)), "done") << i;
    EXPECT_NE(ini.GetValue("ClientUISetting", "UnuseResetBtnAgents").find("agent" + std::to_string(kRounds)),
              std::string::npos);
}

}  // namespace
