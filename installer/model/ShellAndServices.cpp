// Shortcuts (.desktop files), programs opened after the install, and services (systemd units).

#include "installer/model/ShellAndServices.h"

#include "installer/model/FileBackups.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/InstallModel.h"
#include "installer/model/ItemInstall.h"
#include "installer/model/SystemOperations.h"

#include "platform/files.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace iInstallStruct {

namespace {

// ReportEvent writes these numbers into the log text, so a unit named agent that was created reads
// "event 100: agent".
constexpr int kEventCreated = 100;
constexpr int kEventDeleted = 101;
constexpr int kEventDeleteFailed = 102;

// Runs systemctl for the install's scope and waits for it; true when it answered 0.
bool Systemctl(const PathMacros& context, const std::vector<std::string>& verb)
{
    // Where systemd does not run there is nothing to tell, and that counts as success, so Stop
    // answers true there as well.
    if (!context.Folders().runSystemctl) return true;
    std::vector<std::string> args{"systemctl"};
    if (!context.Folders().systemWide) args.push_back("--user");
    args.insert(args.end(), verb.begin(), verb.end());
    // For a per-user install {"daemon-reload"} becomes "systemctl --user daemon-reload". The
    // program is started by its full path with the arguments as a list, so no shell reads them.
    const pid_t pid = platform::spawn("/usr/bin/systemctl", args, platform::environment_with({}));
    int status = 0;
    // A spawn that failed is never waited for. An end by signal counts as failure, just like an
    // exit code other than 0.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The name becomes part of a file path, of the unit's text and of a systemctl argument. As '/' and
// line breaks are refused, it can neither lead out of the units folder nor add a line to the unit.
// Names of 1 to 200 characters pass.
bool PlainUnitName(const std::string& name)
{
    if (name.empty() || name.size() > 200) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// The user a system-wide service runs as: the one who asked for the install, never root.
std::string InstallingUser()
{
    // PKEXEC_UID is asked before SUDO_UID, and the first that belongs to an account other than
    // root decides. Text that is no number becomes 0 and so is refused as root. An empty answer
    // makes Create give up.
    for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
        if (const char* uid = std::getenv(variable)) {
            if (const passwd* pw = ::getpwuid(static_cast<uid_t>(std::atoi(uid))); pw && pw->pw_uid != 0)
                return pw->pw_name;
        }
    }
    return {};
}

// A program that root would run must not be replaceable by anyone else.
bool OnlyRootCanReplace(const std::string& path)
{
    // Whoever can write a folder can swap what lies in it, so the folders above count too: for
    // /opt/app/run the file, /opt/app and /opt are looked at, but not "/". A path that does not
    // exist answers false, so the program must be in place before its service is created.
    for (std::string p = path; !p.empty() && p != "/"; p = FolderOf(p)) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    }
    return true;
}

// One argument of a unit's command line, quoted as systemd reads it.
std::string UnitQuote(const std::string& argument)
{
    std::string quoted = "\"";
    // A '%' starts a specifier in a unit file and is doubled to stand for itself: /opt/50% "x"
    // becomes "/opt/50%% \"x\"".
    for (const char c : argument) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace

bool Product::CreateShortcuts(InstallJournal& journal)
{
    // The desktop folder is made only when a shortcut will go there, and before CreateAll writes
    // into it.
    if (!desktop.shortcuts.empty()) CreateDirectoriesJournaled(&journal, macros.Folders().desktop);
    desktop.CreateAll(macros.Folders().desktop, macros, journal);
    for (Folder& folder : folders) folder.Install(macros.Folders().programs, macros, journal);
    return true;
}

void Folder::Install(const std::string& programsFolder, PathMacros& context, InstallJournal& journal)
{
    const std::string path = EnsureSlash(programsFolder) + context.Expand(Name);
    // The folder has to exist before its launchers are written, and going through the journal lets
    // an undo know of it.
    CreateDirectoriesJournaled(&journal, path);
    shortcuts.CreateAll(path, context, journal);
}

void ShortcutGroup::CreateAll(const std::string& folder, PathMacros& context, InstallJournal& journal)
{
    RegistryStore machine = context.Machine();
    for (const Shortcut& shortcut : shortcuts) {
        const std::string target = context.Expand(shortcut.TargetLocation);
        // The registry names this product as the file's holder before the file is written. A
        // launcher whose hold cannot be recorded is skipped and the next one is tried.
        // LauncherPath gets the same folder and expanded name here as inside CreateShellLink, so
        // the held path is the written one.
        if (!HoldFile(machine, LauncherPath(folder, context.Expand(shortcut.Name)), context.productName)) continue;
        // The target's own folder becomes the working directory, and the product's icon serves for
        // each shortcut.
        CreateShellLink(&journal, target, shortcut.arguments, folder, FolderOf(target),
                        context.Expand(context.productIcon), context.Expand(shortcut.Name), false, &context.backups);
    }
}

void RunApplication::Run(PathMacros& context)
{
    // The installer's rights are not handed on: as root nothing is started.
    if (::geteuid() == 0) return;
    // A path with execute permission is started itself, while another one, such as a text file,
    // goes to the desktop's default program through xdg-open. Neither is waited for.
    const std::string path = context.Expand(Name);
    if (::access(path.c_str(), X_OK) == 0)
        platform::spawn(path, {path}, platform::environment_with({}));
    else
        platform::spawn("/usr/bin/xdg-open", {"xdg-open", path}, platform::environment_with({}));
}

void RunApplications::RunAll(PathMacros& context)
{
    for (RunApplication& program : programs) program.Run(context);
}

std::string Service::UnitPath(const PathMacros& context) const
{
    // The name is pasted in unchecked. Exists and Create test it with PlainUnitName before they
    // use the path.
    return context.Folders().units + "/" + ServiceName + ".service";
}

bool Service::Exists(const PathMacros& context) const
{
    return PlainUnitName(ServiceName) && ::access(UnitPath(context).c_str(), F_OK) == 0;
}

// With --no-block systemctl returns once the stop is queued, so the service may still be running
// when this answers.
bool Service::Stop(const PathMacros& context) const { return Systemctl(context, {"stop", "--no-block", ServiceName + ".service"}); }

bool Service::Delete(PathMacros& context) const
{
    const std::string unit = UnitPath(context);
    // The unit is removed only after the backups have kept it; if that fails, it stays where it
    // is. A file that was already gone counts as deleted.
    const bool deleted = context.backups.Keep(unit) && (::unlink(unit.c_str()) == 0 || errno == ENOENT);
    ReportEvent(deleted ? LOG_INFO : LOG_ERR, deleted ? kEventDeleted : kEventDeleteFailed, ServiceName);
    // systemd goes on with the definition it has loaded until it is told to read the units again.
    if (deleted) Systemctl(context, {"daemon-reload"});
    return deleted;
}

void Service::Remove(PathMacros& context) const
{
    // This also turns away names that are not plain, so neither Stop nor Delete sees one. The stop
    // is asked for while the unit file is still there.
    if (!Exists(context)) return;
    Stop(context);
    Delete(context);
}

bool Service::Create(PathMacros& context, InstallJournal& journal) const
{
    // A unit that is already there is left as it is, and the answer is false.
    if (!PlainUnitName(ServiceName) || Exists(context)) return false;
    const std::string program = context.Expand(Name);
    std::string unit = "[Unit]\nDescription=" + ServiceName + "\n\n[Service]\nType=simple\nExecStart=" +
                       UnitQuote(program) + "\n";
    // A system unit without "User=" runs as root, so one is required here. Both refusals come
    // before anything is recorded or written and leave no trace.
    if (context.Folders().systemWide) {
        const std::string user = InstallingUser();
        if (user.empty() || !OnlyRootCanReplace(program)) return false;
        unit += "User=" + user + "\n";
    }
    unit += "\n[Install]\nWantedBy=default.target\n";
    const std::string path = UnitPath(context);
    RegistryStore machine = context.Machine();
    // The steps run in this order and the first failure ends them: the hold in the registry, the
    // units folder, the file, its journal entry. systemd is told only after all four succeeded.
    if (!HoldFile(machine, path, context.productName) || !CreateDirectoriesJournaled(&journal, context.Folders().units) ||
        !context.backups.Write(path, unit, 0644) ||
        !journal.Add<ActionFile>(path))
        return false;
    Systemctl(context, {"daemon-reload"});
    ReportEvent(LOG_INFO, kEventCreated, ServiceName);
    return true;
}

void Service::ReportEvent(int type, int id, const std::string& text) const
{
    ::openlog(ServiceName.c_str(), LOG_PID, LOG_USER);
    ::syslog(type, "event %d: %s", id, text.c_str());
    ::closelog();
}

void Servicess::RemoveAll(PathMacros& context)
{
    for (const Service& service : services) service.Remove(context);
}

void Servicess::CreateAll(PathMacros& context, InstallJournal& journal)
{
    // A service that cannot be created does not keep the following ones from being tried.
    for (const Service& service : services) service.Create(context, journal);
}

void Servicess::Reload(const PathMacros& context) const
{
    if (!services.empty()) ReloadUnits(context);
}

}  // namespace iInstallStruct

void StopUnits(const PathMacros& context, const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        const std::string name = file.substr(file.rfind('/') + 1);
        // Only files directly in the units folder are stopped: there "agent.service" is passed on
        // with its suffix, while a file of that name in another folder is ignored.
        if (FolderOf(file) == context.Folders().units && iInstallStruct::PlainUnitName(name))
            iInstallStruct::Systemctl(context, {"stop", "--no-block", name});
    }
}

void ReloadUnits(const PathMacros& context) { iInstallStruct::Systemctl(context, {"daemon-reload"}); }

int CreateShellLink(InstallJournal* journal, const std::string& target, const std::string& arguments,
                    const std::string& folder, const std::string& working, const std::string& icon,
                    const std::string& name, bool isFolder, FileBackups* backups)
{
    if (isFolder) {
        const std::string path = EnsureSlash(folder) + name;
        // Journaled first, and also when the folder exists.
        if (journal && !journal->Add<iInstallStruct::ActionDirectory>(path)) return -1;
        // mkdir fails on a folder that exists, so the answer is -1 then too, although the journal
        // already has the entry.
        return ::mkdir(path.c_str(), 0755) == 0 ? 0 : -1;
    }
    const std::string path = LauncherPath(folder, name);
    const std::string shown = LauncherShownName(name);
    std::string exec = DesktopExecQuote(target);
    if (!arguments.empty()) exec += " " + DesktopExecQuote(arguments);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + shown + "\nExec=" + exec + "\nPath=" + working +
                       "\nTerminal=false\n";
    if (!icon.empty()) text += "Icon=" + icon + "\n";
    if (backups ? !backups->Write(path, text, 0755) : !platform::replace_file(path, text, 0755)) return -1;
    // Unlike a folder, a file is journaled after it was written, so a failed write leaves no entry
    // behind.
    if (journal) journal->Add<iInstallStruct::ActionFile>(path);
    return 0;
}
