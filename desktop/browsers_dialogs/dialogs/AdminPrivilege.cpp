/*
 * Decides at start-up whether steps that need administrator rights can be carried out, and by
 * whom. The agent's own groups are looked at first, then the administrator stored in the
 * configuration, and the dialog comes last. The system calls and the dialog are reached through
 * the hooks, so that a caller can replace each of them.
 */
#include "desktop/browsers_dialogs/dialogs/AdminPrivilege.h"

#include "desktop/browsers_dialogs/dialogs/CPrivilegeDlg.h"
#include "desktop/foundation/Environment.h"

#include <QStringList>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace admin_privilege {
namespace {

// Room for the group list of one account; with more groups than this the lookup fails and the
// answer is -1.
constexpr int kMaxGroups = 1024;

bool can_log_in(const passwd& account)
{
    // A std::string must not be built from a null pointer, so a missing shell becomes an empty
    // one, which counts as no login.
    const std::string shell = account.pw_shell ? account.pw_shell : "";
    return !shell.empty() && shell.find("nologin") == std::string::npos && shell.find("/false") == std::string::npos;
}

// Gives nothing when the dialog is cancelled, so the caller can tell that from a choice.
std::optional<std::string> ask_with_dialog(const std::vector<std::string>& accounts, const std::string& selected)
{
    CPrivilegeDlg dlg(accounts, selected);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.Account();
}

}  // namespace

int IsUserInAdminGroups(const std::string& user)
{
    const passwd* account = ::getpwnam(user.c_str());
    if (!account) return -1;
    // Root is an administrator whatever its groups are.
    if (account->pw_uid == 0) return 1;
    std::vector<gid_t> groups(kMaxGroups);
    int count = kMaxGroups;
    // The count goes in as the room in the list and comes back as the number of groups found. The
    // primary group is passed along and is part of the result.
    if (::getgrouplist(user.c_str(), account->pw_gid, groups.data(), &count) < 0) return -1;
    groups.resize(static_cast<size_t>(count));
    for (const char* name : kAdminGroups) {
        // A system may lack one of the two groups; the missing one is passed over.
        const group* admin = ::getgrnam(name);
        if (admin && std::find(groups.begin(), groups.end(), admin->gr_gid) != groups.end()) return 1;
    }
    return 0;
}

std::vector<std::string> ListAdminAccounts()
{
    std::vector<std::string> names;
    ::setpwent();
    while (const passwd* account = ::getpwent()) {
        // The comparison with 1 also leaves out accounts whose groups could not be read, for which
        // the answer is -1.
        if (can_log_in(*account) && IsUserInAdminGroups(account->pw_name) == 1) names.emplace_back(account->pw_name);
    }
    ::endpwent();
    return names;
}

std::string CurrentUserName()
{
    // The effective user counts, the one whose rights the process has. An id without an account
    // gives an empty name.
    const passwd* account = ::getpwuid(::geteuid());
    return account ? account->pw_name : std::string();
}

QStringList ElevatedCommand(const std::string& program, const std::vector<std::string>& arguments)
{
    // Each argument stays an item of its own, so spaces in it need no quoting.
    QStringList command{"pkexec", QString::fromStdString(program)};
    for (const std::string& a : arguments) command << QString::fromStdString(a);
    return command;
}

int AcquireAdminPrivilege(const std::string& config_path, system_hooks hooks)
{
    // The default dialog is local to this file, so it is filled in here and not in the struct.
    if (!hooks.ask) hooks.ask = ask_with_dialog;
    if (hooks.is_admin(hooks.current_user()) == 1) return 1;
    const std::vector<std::string> accounts = hooks.admin_accounts();
    if (accounts.empty()) return 0;
    CEnvironment env;
    env.Load(config_path);
    // An administrator chosen before and still one: nothing to ask.
    if (std::find(accounts.begin(), accounts.end(), env.LocalAdminUser) != accounts.end()) return 1;
    // A stored name that is no longer in the list leads here too and is handed over as the one to
    // select.
    const std::optional<std::string> chosen = hooks.ask(accounts, env.LocalAdminUser);
    if (!chosen || chosen->empty()) return 0;
    env.LocalAdminUser = *chosen;
    // The choice is saved before the callback runs, so that whoever reads the settings again finds
    // the new name.
    env.Save(config_path);
    if (hooks.settings_changed) hooks.settings_changed();
    return 1;
}

}  // namespace admin_privilege
