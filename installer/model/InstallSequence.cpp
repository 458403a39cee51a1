// The order of an install: copying, finishing, the product's machine entries, and the journal's end.

#include "installer/model/InstallSequence.h"

#include "installer/model/InstallTexts.h"
#include "installer/model/ItemInstall.h"
#include "installer/model/LinkRuns.h"
#include "installer/model/MimeApps.h"
#include "installer/model/SystemOperations.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace iInstallStruct;

namespace {

constexpr const char* kUrlHandler = "{TargetDir}/Tambra_Client";
constexpr const char* kWindowsDir = "{WindowsDir}/";
// Every product installs the same uninstaller and writes the same shared names; each is counted like a
// shared component so that the last product's uninstall removes it. One version for all, so that each
// product only adds to the count.
constexpr const char* kSharedVersion = "1.V1.0.0";

// The product counted as one more holder of a shared name (path: the file it names), its key noting
// what the name points at for it. Journaled after the name's own changes: an undo takes the count back
// first, and the changes stay while another product still counts the name.
bool HoldSharedName(PathMacros& macros, const std::string& product, InstallJournal& journal, const std::string& name,
                    const std::string& path, const std::string& pointsAt)
{
    RegistryStore machine = macros.Machine();
    return UpdateSharedFileCount(machine, name, path, kSharedVersion) &&
           machine.SetString(std::string(kProductsKey) + "\\" + product, name, pointsAt) &&
           journal.Add<ActionComponent>(false, path, name, false, false);
}

// The user chose a handler of their own (none: handler empty) since another product took the links: the
// record keeps it for the last product to give back.
bool KeepUsersChoice(RegistryStore& machine, const std::string& record, const std::string& handler)
{
    const std::optional<std::string> choice = handler.empty() ? std::nullopt : std::optional<std::string>(handler);
    if (machine.GetString(record, kEarlierHandlerValue) == choice) return true;
    return choice ? machine.SetString(record, kEarlierHandlerValue, *choice) : machine.DeleteValue(record, kEarlierHandlerValue);
}

// A finishing step that failed goes to the user like an item's failure: retry, ignore or abort.
bool Finishing(const std::function<bool()>& step, const std::string& what, IProcessNotify* notify)
{
    for (;;) {
        if (step()) return true;
        const int answer = notify ? notify->ReportError(FormatText(InstallerText("FinishStepError"), what), false)
                                  : IProcessNotify::kAbort;
        if (answer == IProcessNotify::kIgnore) return true;
        if (answer == IProcessNotify::kAbort) {
            if (notify) notify->EndInstall(false);
            return false;
        }
    }
}

}  // namespace

std::string Product::UninstallerPath() const
{
    return macros.Folders().windows + "/" + kUninstallerFolder + "/" + kUninstaller;
}
std::string Product::UrlHandlerPath() const { return macros.Expand(kUrlHandler); }

void Product::InstallUninstaller()
{
    auto group = std::make_unique<FileGroup>();
    group->TargetLocation = std::string(kWindowsDir) + kUninstallerFolder;
    auto item = std::make_unique<FileUninstallItem>();
    item->Name = kUninstaller;
    item->NeedUnInstall = true;  // shared by every product: counted, and removed with the last of them
    item->Overwriter = true;
    item->productName = Name;
    group->files.push_back(std::move(item));
    fileGroups.push_back(std::move(group));

    Folder menu;
    menu.Name = "{Folder}";
    Shortcut shortcut;
    shortcut.Name = InstallerText("Uninstall") + Name;
    shortcut.TargetLocation = std::string(kWindowsDir) + kUninstallerFolder + "/" + kUninstaller;
    shortcut.arguments = macros.JournalPath();
    menu.shortcuts.shortcuts.push_back(shortcut);
    folders.push_back(menu);
}

void Product::PutBackUninstaller()
{
    const std::string path = UninstallerPath();
    RegistryStore machine = macros.Machine();
    if (PathExists(path) || !UninstallerStartedByAnEntry(machine, path)) return;
    if (::mkdir(FolderOf(path).c_str(), 0755) != 0 && errno != EEXIST) return;
    // Through a new name: a setup killed on the way leaves no uninstaller cut short.
    const std::string made = path + ".orvantel-new";
    std::string reason;
    if (!macros.ExtractPackageFile(made, macros.programFolder + kUninstaller, reason) || std::rename(made.c_str(), path.c_str()) != 0)
        ::unlink(made.c_str());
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
    if (NeedPathFile && !IsAddin) WritePathXml(journal);
    if (!Finishing([&] { return RegisterUrlProtocol(journal); }, "ipcccall", notify)) return false;
    // Inside the journal, so that a rollback takes the new units away and puts the earlier ones back.
    CreateServices(journal);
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
            machine.SetString(key, kUninstallCommandValue, "\"" + installedPath + "\" \"" + context.JournalPath() + "\"") &&
            UpdateSharedFileCount(machine, kUninstaller, installedPath, kSharedVersion)) {
            journal.Add<ActionRegister>(kUninstallKey, productName);
            journal.Add<ActionComponent>(false, installedPath, kUninstaller, false, false);
            return IProcessNotify::kDone;
        }
        if (!notify) return IProcessNotify::kAbort;
        const int answer = notify->ReportError(FormatText(InstallerText("FinishStepError"), key), false);
        if (answer != IProcessNotify::kRetry) return answer;
    }
}

bool Product::WritePathXml(InstallJournal& journal)
{
    const std::string path = macros.Folders().windows + "/" + kPathList;
    return CreateDirectoriesJournaled(&journal, macros.Folders().windows) &&
           macros.backups.Write(path, PathListText(macros.targetDir), 0644) && journal.Add<ActionFile>(path) &&
           HoldSharedName(macros, Name, journal, kPathList, path, macros.targetDir);
}

bool Product::RegisterUrlProtocol(InstallJournal& journal)
{
    RegistryStore machine = macros.Machine();
    const std::string handler = UrlHandlerPath();
    for (const RegistryEntry& entry : UrlProtocolEntries(handler)) {
        if (!machine.CreateKey(entry.key)) return false;
        for (const auto& [name, value] : entry.values)
            if (!machine.SetString(entry.key, name, value)) return false;
        for (const auto& [parent, sub] : entry.journaled) journal.Add<ActionRegister>(parent, sub);
    }
    const std::string folder = macros.Folders().programs;
    const std::string file = folder + "/" + kUrlHandlerFile;
    return CreateDirectoriesJournaled(&journal, folder) &&
           macros.backups.Write(file, UrlHandlerLauncher(handler), 0644) && journal.Add<ActionFile>(file) &&
           MakeDefaultUrlHandler(journal) &&
           HoldSharedName(macros, Name, journal, kUrlProtocol, file, handler);
}

// The handler becomes the default for the links, as xdg-mime default makes it.
bool Product::MakeDefaultUrlHandler(InstallJournal& journal)
{
    const std::string list = macros.Folders().mimeApps;
    std::string text;
    if (const int failed = platform::read_file(list, text); failed && failed != ENOENT) return false;
    RegistryStore machine = macros.Machine();
    const std::string record = std::string(kCommonKey) + "\\" + kUrlProtocol;
    std::string earlier = MimeDefault(text, kUrlMimeType);
    std::optional<std::vector<LinkRun>> runs = ReadLinkRuns(machine);
    if (!SharedNameHeld(machine, kUrlProtocol)) {
        // The first product to hold the links keeps the user's own handler for the last one to give back.
        const bool users = !earlier.empty() && earlier != kUrlHandlerFile;
        if (!machine.CreateKey(record) || !machine.SetString(record, kMimeListValue, list) ||
            (users && !machine.SetString(record, kEarlierHandlerValue, earlier)))
            return false;
        runs.emplace();
    } else if (earlier != kUrlHandlerFile && !KeepUsersChoice(machine, record, earlier)) {
        return false;
    }
    // This run takes the line last; a record of an earlier installer's, without the list, stays without.
    if (runs) {
        runs->push_back({Name, earlier});
        if (!WriteLinkRuns(machine, *runs)) return false;
    }
    // The list is the user's: of it only this one line is the install's, journaled before it is written,
    // and all that an undo takes back. Ours already through another product, it is journaled as ours: a
    // rollback leaves it to that product, and what the user had is what the record keeps.
    return CreateDirectoriesJournaled(&journal, FolderOf(list)) &&
           journal.Add<ActionMimeDefault>(list, kUrlMimeType, earlier, kUrlHandlerFile) &&
           macros.backups.Overwrite(list, WithMimeDefault(text, kUrlMimeType, kUrlHandlerFile), 0644);
}
