// Administrator rights at start-up: the decision paths over stand-ins of the system's accounts, the
// real group query, and the dialog.

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/dialogs/AdminPrivilege.h"
#include "desktop/browsers_dialogs/dialogs/CPrivilegeDlg.h"

#include <QComboBox>

using namespace agent_windows_test;
using namespace admin_privilege;
using test_support::read_file;
using test_support::write_file;

namespace {

// Checks how administrator rights are obtained at start-up, with the system's accounts and the
// question to the agent replaced by hooks. SetUp fills the hooks with lambdas that read this
// fixture's fields, so a test sets the fields, calls AcquireAdminPrivilege and then looks at what
// was asked and what the configuration file holds. The last two tests leave the hooks aside and
// use the real account queries and the real dialog.
class AdminRights : public windows_fixture {
protected:
    void SetUp() override
    {
        windows_fixture::SetUp();
        // A setting owned by someone else is put in the file first, to show that saving the chosen
        // name keeps it.
        write_file(config(), "[Service]\nWrittenByTheService=yes\n");
        hooks.current_user = [] { return std::string("agent"); };
        // Users without an entry count as ordinary, so a test lists only the accounts that matter.
        hooks.is_admin = [this](const std::string& user) { return admin.count(user) ? admin[user] : 0; };
        hooks.admin_accounts = [this] { return accounts; };
        hooks.ask = [this](const std::vector<std::string>& offered, const std::string& selected) {
            asked.push_back(offered);
            preselected = selected;
            return answer;
        };
        hooks.settings_changed = [this] { ++settings_changed; };
    }
    // Values follow the group query: 1 for an administrator, 0 for none, -1 when the query failed.
    std::map<std::string, int> admin;
    std::vector<std::string> accounts{"alice", "bob"};
    // Empty means that the agent chose nobody.
    std::optional<std::string> answer;
    std::vector<std::vector<std::string>> asked;
    std::string preselected;
    int settings_changed = 0;
    system_hooks hooks;
};

}  // namespace

TEST_F(AdminRights, AnAdministratorAgentIsNeverAskedAndNothingIsWritten)
{
    admin["agent"] = 1;
    const std::string before = read_file(config());
    EXPECT_EQ(AcquireAdminPrivilege(config(), hooks), 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(read_file(config()), before);
}

TEST_F(AdminRights, AFailedGroupQueryIsNotAnAdministrator)
{
    // -1 is not zero, so a plain truth test would take it for a yes; the question being asked
    // shows that it is not.
    admin["agent"] = -1;
    answer = "bob";
    EXPECT_EQ(AcquireAdminPrivilege(config(), hooks), 1);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(AdminRights, WithoutAdministratorsNothingIsShown)
{
    accounts.clear();
    EXPECT_EQ(AcquireAdminPrivilege(config(), hooks), 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(AdminRights, TheChosenAdministratorIsRememberedByNameOnly)
{
    answer = "bob";
    EXPECT_EQ(AcquireAdminPrivilege(config(), hooks), 1);
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"alice", "bob"}}));
    const std::string file = read_file(config());
    EXPECT_NE(file.find("User=bob"), std::string::npos) << file;
    const size_t pwd = file.find("Pwd=");
    // The password key may be missing or empty, and the fifth character compared is the line end
    // that proves it empty.
    EXPECT_TRUE(pwd == std::string::npos || file.compare(pwd, 5, "Pwd=\n") == 0) << file;  // never a value
    EXPECT_NE(file.find("WrittenByTheService=yes"), std::string::npos);
    EXPECT_EQ(settings_changed, 1);
    // The next start asks nothing while bob is still an administrator.
    EXPECT_EQ(AcquireAdminPrivilege(config(), hooks), 1);
    EXPECT_EQ(asked.size(), 1u);
    // When he no longer is, the agent is asked again, with the remembered name offered.
    accounts = {"alice"};
    answer.reset();
    EXPECT_EQ(AcquireAdminPrivilege(config(), hooks), 0);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(preselected, "bob");
}

TEST_F(AdminRights, RealAccountsAndTheElevatedCommand)
{
    EXPECT_EQ(IsUserInAdminGroups("root"), 1);
    EXPECT_EQ(IsUserInAdminGroups("no-such-account-here"), -1);
    // The checks need the real account database, with root in an administrator group.
    EXPECT_FALSE(CurrentUserName().empty());
    for (const std::string& a : ListAdminAccounts()) EXPECT_EQ(IsUserInAdminGroups(a), 1) << a;
    // Each argument stays a list element of its own, so "a b" needs no quoting.
    EXPECT_EQ(ElevatedCommand("/usr/bin/tool", {"a b", "c"}), (QStringList{"pkexec", "/usr/bin/tool", "a b", "c"}));
}

TEST_F(AdminRights, DialogCompleteInBothLanguages)
{
    for (const language& l : kLanguages) {
        use_language(l.package);
        CPrivilegeDlg dlg({"alice", "bob"}, "bob");
        EXPECT_EQ(dlg.Account(), "bob");
        dlg.show();
        expect_complete(dlg, std::string("privilege ") + l.suffix);
        screenshot(dlg, std::string("privilege_") + l.suffix);
    }
    CPrivilegeDlg unknown({"alice", "bob"}, "carol");
    // A remembered name that is no longer offered falls back to the first account.
    EXPECT_EQ(unknown.Account(), "alice");
}
