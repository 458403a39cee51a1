// The order of an install: copying, finishing, the product's machine entries, and the journal's end.

#include "installer/model/InstallSequence.h"

#include "installer/model/InstallTexts.h"
#include "installer/model/ItemInstall.h"
#include "installer/model/SystemOperations.h"

#include "platform/files.h"
#include "platform/folders.h"

#include <cerrno>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace iInstallStruct;

namespace {

constexpr const char* kProductsKey = "SOFTWARE\\orvantel";
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kClassesKey = "SOFTWARE\\Classes";
constexpr const char* kMimeKey = "SOFTWARE\\Classes\\MIME\\Database\\Content Type";
constexpr const char* kOlderProduct = "Brenmoor";
constexpr const char* kUninstallerFolder = "{WindowsDir}/uninst001";
constexpr const char* kUninstaller = "uninst";
constexpr const char* kUrlHandler = "{TargetDir}/Tambra_Client";
constexpr const char* kUrlHandlerFile = "orvantel-ipcccall.desktop";

// The folder list "path.xml": name and folder below the target.
constexpr const char* kPathList[][2] = {
    {"sysbrd", "sys/board/"}, {"syssig", "sys/sig/"},   {"sysvoi", "sys/voice/"},   {"config", "config/"},
    {"usersig", "config/sig/"}, {"task", "task/"},       {"cycle", "task/cycle/"},   {"phonebook", "task/phonebook/"},
    {"prj", "project/"},       {"objmart", "objmart/"}, {"voicelib", "voicelib/"},  {"log", "log/"},
    {"user", "user/"},         {"forms", "objmart/forms/"}, {"agent", "agents/"},  {"utility", "utility/"},
    {"grammar", "grammar/"},
};

std::string Format(std::string text, const std::string& value)
{
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// A finishing step that failed goes to the user like an item's failure: retry, ignore or abort.
bool Finishing(const std::function<bool()>& step, const std::string& what, IProcessNotify* notify)
{
    for (;;) {
        if (step()) return true;
        const int answer = notify ? notify->ReportError(Format(InstallerText("FinishStepError"), what), false)
                                  : IProcessNotify::kAbort;
        if (answer == IProcessNotify::kIgnore) return true;
        if (answer == IProcessNotify::kAbort) {
            if (notify) notify->EndInstall(false);
            return false;
        }
    }
}

std::string Identity(const Action& action)
{
    if (auto* a = dynamic_cast<const ActionFile*>(&action)) return "F" + a->path;
    if (auto* a = dynamic_cast<const ActionDirectory*>(&action)) return "D" + a->path;
    if (auto* a = dynamic_cast<const ActionRegister*>(&action)) return "R" + a->parent + "\\" + a->sub;
    return {};
}

}  // namespace

std::string Product::UninstallerPath() const { return macros.Expand(kUninstallerFolder) + "/" + kUninstaller; }
std::string Product::UrlHandlerPath() const { return macros.Expand(kUrlHandler); }

void Product::InstallUninstaller()
{
    auto group = std::make_unique<FileGroup>();
    group->TargetLocation = kUninstallerFolder;
    auto item = std::make_unique<FileUninstallItem>();
    item->Name = kUninstaller;
    item->NeedUnInstall = false;  // shared by every product; it stays
    item->Overwriter = true;
    item->productName = Name;
    group->files.push_back(std::move(item));
    fileGroups.push_back(std::move(group));

    Folder menu;
    menu.Name = "{Folder}";
    Shortcut shortcut;
    shortcut.Name = InstallerText("Uninstall") + Name;
    shortcut.TargetLocation = std::string(kUninstallerFolder) + "/" + kUninstaller;
    shortcut.arguments = macros.JournalPath();
    menu.shortcuts.shortcuts.push_back(shortcut);
    folders.push_back(menu);
}

int Product::CountSteps()
{
    int steps = 0;
    for (const auto& group : fileGroups) {
        steps += static_cast<int>(group->files.size() + group->components.size());
        // Counted from the same folder the group installs from, so the total matches the steps taken.
        for (const DirectoryItem& directory : group->directories)
            steps += directory.CountFiles(macros, group->SourceFolder(macros));
    }
    return steps;
}

std::string FileGroup::SourceFolder(const PathMacros& context) const
{
    std::string folder = context.programFolder;
    const std::string pieces = ToForwardSlashes(SubDir);
    size_t start = 0;
    while (start < pieces.size()) {
        size_t end = pieces.find('/', start);
        if (end == std::string::npos) end = pieces.size();
        if (end > start) folder += pieces.substr(start, end - start) + "/";
        start = end + 1;
    }
    return folder;
}

bool FileGroup::Install(PathMacros& context, InstallJournal& journal, IProcessNotify* notify)
{
    const std::string target = EnsureSlash(context.Expand(TargetLocation));
    const std::string source = SourceFolder(context);
    CreateDirectoriesJournaled(&journal, target);
    std::vector<InstallableItem*> items;
    for (auto& file : files) items.push_back(file.get());
    for (auto& component : components) items.push_back(component.get());
    if (!RunItemLoop(items, context, journal, source, target, notify)) return false;
    for (DirectoryItem& directory : directories) {
        if (!directory.Install(context, journal, source + directory.Name, target, notify)) return false;
    }
    return true;
}

bool FileGroup::Finish(PathMacros& context, InstallJournal& journal, IProcessNotify* notify)
{
    std::vector<InstallableItem*> items;
    for (auto& file : files) items.push_back(file.get());
    for (auto& component : components) items.push_back(component.get());
    for (InstallableItem* item : items) {
        for (;;) {
            const int result = item->Finish(context, journal, notify);
            if (result == IProcessNotify::kRetry && notify) continue;
            if (result == IProcessNotify::kAbort) {
                if (notify) notify->EndInstall(false);
                return false;
            }
            if (notify) notify->PumpMessages();
            break;
        }
    }
    return true;
}

bool Product::Install(InstallJournal& journal, IProcessNotify* notify)
{
    if (notify) notify->BeginProgress(CountSteps());
    for (auto& group : fileGroups)
        if (!group->Install(macros, journal, notify)) return false;
    if (notify) notify->BeginFinishing();
    for (auto& group : fileGroups)
        if (!group->Finish(macros, journal, notify)) return false;
    if (!Finishing([&] { return RegisterProduct(journal); }, std::string(kProductsKey) + "\\" + Name, notify)) return false;
    CreateShortcuts(journal);
    if (NeedPathFile && !IsAddin) WritePathXml();
    runApplications.RunAll(macros);
    if (!Finishing([&] { return RegisterUrlProtocol(journal); }, "ipcccall", notify)) return false;
    if (notify) notify->EndInstall(true);
    return true;
}

bool Product::RegisterProduct(InstallJournal& journal)
{
    RegistryStore machine = macros.Machine();
    const std::string key = std::string(kProductsKey) + "\\" + Name;
    if (!machine.CreateKey(key)) return false;
    if (!machine.SetString(key, "path", macros.targetDir) || !machine.SetString(key, "version", Version)) return false;
    journal.Add<ActionRegister>(kProductsKey, Name);
    return true;
}

int FileUninstallItem::RegisterUninstall(PathMacros& context, InstallJournal& journal, IProcessNotify* notify)
{
    RegistryStore machine = context.Machine();
    const std::string key = std::string(kUninstallKey) + "\\" + productName;
    for (;;) {
        if (machine.CreateKey(key) && machine.SetString(key, "DisplayName", productName) &&
            machine.SetString(key, "UninstallString", "\"" + installedPath + "\" \"" + context.JournalPath() + "\"")) {
            journal.Add<ActionRegister>(kUninstallKey, productName);
            return IProcessNotify::kDone;
        }
        if (!notify) return IProcessNotify::kAbort;
        const int answer = notify->ReportError(Format(InstallerText("FinishStepError"), key), false);
        if (answer != IProcessNotify::kRetry) return answer;
    }
}

bool Product::WritePathXml()
{
    const std::string target = EnsureSlash(macros.targetDir);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<path>\r\n<p name=\"main\">" +
                       ovXML::CXMLDOMInterface::EscapeXmlText(target) + "</p>\r\n";
    for (const auto& entry : kPathList)
        text += std::string("<p name=\"") + entry[0] + "\">" + entry[1] + "</p>\r\n";
    text += "</path>\r\n";
    platform::create_directories(macros.Folders().windows, platform::kPrivateDirMode);
    return platform::replace_file(macros.Expand("{WindowsDir}/path.xml"), text, 0644);
}

bool Product::RegisterUrlProtocol(InstallJournal& journal)
{
    RegistryStore machine = macros.Machine();
    const std::string handler = UrlHandlerPath();
    const std::string base = std::string(kClassesKey) + "\\ipcccall";
    struct Entry {
        std::string key;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::pair<std::string, std::string>> journaled;
    };
    const std::vector<Entry> entries = {
        {base, {{"", "IPCC CALL Protocol Handler"}, {"URL Protocol", ""}}, {{kClassesKey, "ipcccall"}}},
        {base + "\\DefaultIcon", {{"", "\"" + handler + "\",0"}}, {{base, "DefaultIcon"}}},
        {base + "\\shell\\open", {{"", "&Open"}}, {{base, "shell"}, {base + "\\shell", "open"}}},
        // The handler gets the link as one quoted argument, never as switches of its own.
        {base + "\\shell\\open\\command", {{"", "\"" + handler + "\" \"%1\""}}, {{base + "\\shell\\open", "command"}}},
        {std::string(kMimeKey) + "\\application/x-ipcccall", {{"Extension", ".ipcccall"}}, {{kMimeKey, "application/x-ipcccall"}}},
    };
    for (const Entry& entry : entries) {
        if (!machine.CreateKey(entry.key)) return false;
        for (const auto& [name, value] : entry.values)
            if (!machine.SetString(entry.key, name, value)) return false;
        for (const auto& [parent, sub] : entry.journaled) journal.Add<ActionRegister>(parent, sub);
    }
    // What the desktop reads: a handler for x-scheme-handler/ipcccall, the link as its one argument.
    const std::string folder = macros.Folders().programs;
    platform::create_directories(folder, 0755);
    const std::string file = folder + "/" + kUrlHandlerFile;
    const std::string text = "[Desktop Entry]\nType=Application\nName=IPCC CALL Protocol Handler\nExec=" +
                             DesktopExecQuote(handler) + " %u\nNoDisplay=true\nMimeType=x-scheme-handler/ipcccall;\n";
    if (!macros.backups.Keep(file) || !platform::replace_file(file, text, 0644)) return false;
    journal.Add<ActionFile>(file);
    return true;
}

bool OldInstallation::Load(PathMacros& context, const std::string& name)
{
    const std::string path = context.JournalPathFor(name);
    std::string error;
    loaded_ = !path.empty() && ::access(path.c_str(), F_OK) == 0 && journal_.Load(path, error);
    return loaded_;
}

std::vector<std::string> OldInstallation::ReleaseComponents(const UndoEnvironment& env) const
{
    std::vector<std::string> failures;
    if (!loaded_) return failures;
    for (auto it = journal_.Actions().rbegin(); it != journal_.Actions().rend(); ++it) {
        std::string error;
        if (dynamic_cast<const ActionComponent*>(it->get()) && !(*it)->Undo(env, error)) failures.push_back(error);
    }
    return failures;
}

std::vector<std::string> OldInstallation::RemoveExcept(const InstallJournal& kept, const UndoEnvironment& env) const
{
    std::vector<std::string> failures;
    if (!loaded_) return failures;
    std::set<std::string> keep;
    for (const auto& action : kept.Actions()) keep.insert(Identity(*action));
    for (auto it = journal_.Actions().rbegin(); it != journal_.Actions().rend(); ++it) {
        const std::string identity = Identity(**it);
        if (identity.empty() || keep.count(identity)) continue;  // components went before the install
        std::string error;
        if (!(*it)->Undo(env, error)) failures.push_back(error);
    }
    return failures;
}

void OldInstallation::CarryOverFolders(InstallJournal& kept) const
{
    if (!loaded_) return;
    std::set<std::string> known;
    for (const auto& action : kept.Actions()) known.insert(Identity(*action));
    std::vector<std::unique_ptr<Action>> folders;
    for (const auto& action : journal_.Actions()) {
        const auto* folder = dynamic_cast<const ActionDirectory*>(action.get());
        struct stat st {};
        if (folder && !known.count(Identity(*folder)) && ::lstat(folder->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(std::make_unique<ActionDirectory>(folder->path));
    }
    kept.Prepend(std::move(folders));
}

std::vector<std::string> UninstallOldProduct(PathMacros& context, const std::string& name)
{
    const std::string path = context.JournalPathFor(name);
    if (path.empty() || ::access(path.c_str(), F_OK) != 0) return {};
    InstallJournal journal;
    std::string error;
    if (!journal.Load(path, error)) return {error};
    RegistryStore machine = context.Machine();
    return journal.UndoAll(UndoEnvironment{&machine});
}

bool RunInstall(Model& model, IProcessNotify& notify)
{
    Product& product = model.product;
    PathMacros& macros = product.macros;
    RegistryStore machine = macros.Machine();
    const UndoEnvironment env{&machine};
    model.registryExisted = platform::read_file(machine.File(), model.registrySnapshot) == 0;

    OldInstallation older;
    OldInstallation earlier;
    older.Load(macros, kOlderProduct);
    earlier.Load(macros, product.Name);
    older.ReleaseComponents(env);
    earlier.ReleaseComponents(env);
    product.RemoveServices();
    product.InstallUninstaller();
    const bool success = product.Install(model.journal, &notify);
    if (success) {
        older.RemoveExcept(model.journal, env);
        earlier.RemoveExcept(model.journal, env);
        earlier.CarryOverFolders(model.journal);
        std::string error;
        if (earlier.Loaded()) model.journal.Save(macros.JournalPath(), error);
        product.CreateServices();
    } else if (earlier.Loaded()) {
        product.CreateServices();  // the earlier installation is back, and so are its services
    }
    return success;
}

std::vector<std::string> EndInstallJournal(Model& model, bool success)
{
    PathMacros& macros = model.product.macros;
    RegistryStore machine = macros.Machine();
    std::vector<std::string> problems;
    if (success) {
        const std::string path = macros.JournalPath();
        const std::string folder = FolderOf(path);
        platform::create_directories(macros.Folders().windows, platform::kPrivateDirMode);
        if (::mkdir(folder.c_str(), platform::kPrivateDirMode) == 0) model.journal.Add<ActionDirectory>(folder);
        model.journal.Add<ActionFile>(path);
        std::string error;
        if (!model.journal.Save(path, error)) problems.push_back(error);
        macros.backups.Discard();
        return problems;
    }
    macros.backups.RemoveCreated();  // also what the journal does not hold, such as the uninstaller
    problems = model.journal.UndoAll(UndoEnvironment{&machine});
    macros.backups.Restore();
    const bool restored = model.registryExisted ? platform::replace_file(machine.File(), model.registrySnapshot, 0600)
                                                : (::unlink(machine.File().c_str()) == 0 || errno == ENOENT);
    if (!restored) problems.push_back("cannot restore " + machine.File());
    model.journal.Clear();
    return problems;
}
