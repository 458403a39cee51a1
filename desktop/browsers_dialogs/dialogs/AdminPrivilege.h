#pragma once
// Administrator rights at start-up, as this system has them: an agent account in the "sudo" or "wheel"
// group (or root) is an administrator. Another agent is asked once which administrator confirms the
// steps that need those rights; such a step then runs through the system's own elevation (pkexec),
// which asks that administrator itself. Nothing is impersonated and no administrator password is kept:
// only the chosen account's name is remembered, as [LocalAdmin] User of Config.ini.

#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>


namespace admin_privilege {

constexpr const char* kAdminGroups[] = {"sudo", "wheel"};

// 1 an administrator, 0 not; -1 when the account or the groups cannot be read (never taken as 1).
int IsUserInAdminGroups(const std::string& user);
// The accounts of the administrator groups that can log in (a login shell that is not nologin/false).
std::vector<std::string> ListAdminAccounts();
std::string CurrentUserName();
// The program and its arguments run through the system's elevation.
QStringList ElevatedCommand(const std::string& program, const std::vector<std::string>& arguments);

struct system_hooks {
    std::function<int(const std::string&)> is_admin = IsUserInAdminGroups;
    std::function<std::vector<std::string>()> admin_accounts = ListAdminAccounts;
    std::function<std::string()> current_user = CurrentUserName;
    // The dialog: the accounts and the one to select; the chosen account, or none when cancelled.
    std::function<std::optional<std::string>(const std::vector<std::string>&, const std::string&)> ask;
    std::function<void()> settings_changed;  // while the main window exists: the control re-reads
};

// 1 when the agent is an administrator or an administrator has been chosen for the steps that need one;
// 0 when there is none on this computer or the agent cancelled.
int AcquireAdminPrivilege(const std::string& config_path, system_hooks hooks = {});

}  // namespace admin_privilege
