/*
 * Keeps the installer's registry records and the files they stand for in step. Three shared names,
 * the link protocol, the path list and the uninstaller, can serve several products, and each has a
 * record below the common key. SettleSharedNames asks SharedNameHeld whether a product still needs
 * a name, then hands it on or releases it. Further functions note which product holds a file,
 * record registrations and components, compare versions, and build the paths and quoting of
 * launcher files. Nothing is remembered here between calls: the state is in the RegistryStore
 * passed in and on disk.
 */
#include "installer/model/SystemOperations.h"

#include "installer/model/FolderNotes.h"
#include "installer/model/FolderSteps.h"
#include "installer/model/LinkRuns.h"
#include "installer/model/MimeApps.h"
#include "installer/model/PathNames.h"

#include "desktop/foundation/XmlDom.h"

#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    // The bytes are taken as unsigned char because tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> Fields(const std::string& version)
{
    // Empty fields are kept, so "1..3" gives "1", "" and "3". An empty version gives no fields at
    // all, which CompareVersions tests for.
    std::vector<std::string> fields;
    if (version.empty()) return fields;
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find('.', start);
        fields.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return fields;
}

// The answer tells how a stands to b: Compare(3, 12) is kOlder.
int Compare(long a, long b) { return a < b ? kOlder : a == b ? kEqual : kNewer; }
// Text that does not begin with a number counts as 0, and so does an empty field.
long Number(const std::string& text) { return std::atol(text.c_str()); }

std::string CommonKey(const std::string& name) { return std::string(kCommonKey) + "\\" + name; }

// Registry key names cannot hold '\': a file path becomes one name with '/' kept.
bool Record(RegistryStore& machine, const std::string& path, const std::string& how)
{
    return machine.SetString(kRegistrationsKey, path, how);
}

constexpr const char* kClassesKey = "SOFTWARE\\Classes";
constexpr const char* kLauncherSuffix = ".desktop";
constexpr const char* kMimeKey = "SOFTWARE\\Classes\\MIME\\Database\\Content Type";

// The folder list: name and folder below the target.
constexpr const char* kPathListFolders[][2] = {
    {"sysbrd", "sys/board/"}, {"syssig", "sys/sig/"},   {"sysvoi", "sys/voice/"},   {"config", "config/"},
    {"usersig", "config/sig/"}, {"task", "task/"},       {"cycle", "task/cycle/"},   {"phonebook", "task/phonebook/"},
    {"prj", "project/"},       {"objmart", "objmart/"}, {"voicelib", "voicelib/"},  {"log", "log/"},
    {"user", "user/"},         {"forms", "objmart/forms/"}, {"agent", "agents/"},  {"utility", "utility/"},
    {"grammar", "grammar/"},
};

// The installer's own uninstaller that an uninstall entry's command starts (its first argument, quoted);
// empty when it starts another program.
std::string UninstallProgram(const std::string& command)
{
    // The search starts behind the opening quote. On an empty command find just answers npos, so
    // it may come before the test for emptiness.
    const size_t end = command.find('"', 1);
    if (command.empty() || command[0] != '"' || end == std::string::npos) return {};
    const std::string program = command.substr(1, end - 1);
    // The path must end in the uninstaller's folder and name; a program of the same name in a
    // differently named folder is not taken for it.
    return SharedNameOfFile(program) == kUninstaller ? program : std::string();
}

// What the products still installed point a shared name at, as their keys note it; but for except. The
// uninstaller is what their uninstall entries start: an entry stays while its product does, also while
// the product's count is let go by a run of it that died there.
std::vector<std::string> Holders(RegistryStore& machine, const std::string& name, const std::string& except = {})
{
    const bool uninstaller = name == kUninstaller;
    const std::string products = uninstaller ? kUninstallKey : kProductsKey;
    const std::string value = uninstaller ? kUninstallCommandValue : name;
    std::vector<std::string> holders;
    for (const std::string& product : machine.SubKeys(products)) {
        std::optional<std::string> at = machine.GetString(products + "\\" + product, value);
        if (at && uninstaller) at = UninstallProgram(*at);
        // A product without the value is no holder. An uninstall entry that starts another program
        // has become an empty text by now and is left out as well.
        if (at && (!uninstaller || !at->empty()) && product != except) holders.push_back(*at);
    }
    return holders;
}

bool HoldsText(const std::string& path, const std::string& text)
{
    std::string held;
    // A file that cannot be read counts as different, so the callers write it anew.
    return platform::read_file(path, held) == 0 && held == text;
}

bool UrlProtocolPointsAt(RegistryStore& machine, const std::string& launcher, const std::string& handler)
{
    // Every value of every entry has to match, and the launcher's text too. A missing value
    // differs from any text, even from an empty one.
    for (const RegistryEntry& entry : UrlProtocolEntries(handler))
        for (const auto& [name, value] : entry.values)
            if (machine.GetString(entry.key, name) != value) return false;
    return HoldsText(launcher, UrlHandlerLauncher(handler));
}

void PointUrlProtocolAt(RegistryStore& machine, const std::string& launcher, const std::string& handler)
{
    // The entries come parents first, so each key is created below one that exists. Only values
    // that differ are written, and the launcher is replaced only when its text differs.
    for (const RegistryEntry& entry : UrlProtocolEntries(handler)) {
        machine.CreateKey(entry.key);
        for (const auto& [name, value] : entry.values)
            if (machine.GetString(entry.key, name) != value) machine.SetString(entry.key, name, value);
    }
    if (!HoldsText(launcher, UrlHandlerLauncher(handler))) platform::replace_file(launcher, UrlHandlerLauncher(handler), 0644);
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    // The text must be longer than the ending: "/mimeapps.list" alone does not end with
    // "/mimeapps.list" here.
    return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The link protocol's keys taken away, children first.
void RemoveUrlProtocolKeys(RegistryStore& machine)
{
    // The handler appears only in the values, never in a key's name, so an empty one gives the
    // same keys. Going backwards through both lists removes "command" before "open" and "open"
    // before "shell".
    const std::vector<RegistryEntry> entries = UrlProtocolEntries("");
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (auto key = entry->journaled.rbegin(); key != entry->journaled.rend(); ++key) machine.DeleteKey(key->first, key->second);
}

// The link protocol taken away, and the user's own handler given back.
void RemoveUrlProtocol(RegistryStore& machine, const std::string& launcher, const std::string& earlier,
                       const std::string& mimeApps)
{
    RemoveUrlProtocolKeys(machine);
    ::unlink(launcher.c_str());
    // The path comes from a registry record. One that does not end like a list of defaults, or is
    // empty, is not touched.
    if (!EndsWith(mimeApps, "/mimeapps.list")) return;
    const std::string list = LinkedFile(mimeApps);  // a link to the list stays a link
    std::string text;
    // If the links' default is no longer this installer's handler, somebody has chosen another
    // since, and that choice stays.
    if (platform::read_file(list, text) != 0 || MimeDefault(text, kUrlMimeType) != kUrlHandlerFile) return;
    text = WithMimeDefault(text, kUrlMimeType, earlier);
    // A list with nothing left in it is deleted rather than kept as an empty file.
    HoldsNothing(text) ? ::unlink(list.c_str()) : platform::replace_file(list, text, 0644);
}

// A name that points at no product still holding it is pointed at the first that does.
void HandOn(RegistryStore& machine, const std::string& name, const std::string& path)
{
    // Say products A and B both note the path list and its file names A's target. Once A is gone,
    // only B is a holder, the file matches no holder and is rewritten for B. A file that matches
    // any holder, not just the first, is left alone. For the uninstaller nothing is done here.
    const std::vector<std::string> holders = Holders(machine, name);
    if (holders.empty()) return;
    if (name == kUrlProtocol) {
        const auto at = [&](const std::string& handler) { return UrlProtocolPointsAt(machine, path, handler); };
        if (std::none_of(holders.begin(), holders.end(), at)) PointUrlProtocolAt(machine, path, holders.front());
    } else if (name == kPathList) {
        const auto at = [&](const std::string& target) { return HoldsText(path, PathListText(target)); };
        if (std::none_of(holders.begin(), holders.end(), at)) platform::replace_file(path, PathListText(holders.front()), 0644);
    }
}

// A name no product counts any more: what it names goes first, its record last.
void Release(RegistryStore& machine, const std::string& name, const std::string& path)
{
    // The path, the earlier handler and the list's place are known only from this record. A run
    // that dies halfway therefore leaves it behind, and a later SettleSharedNames can finish the
    // work.
    const std::string record = CommonKey(name);
    if (name == kUrlProtocol) {
        RemoveUrlProtocol(machine, path, machine.GetString(record, kEarlierHandlerValue).value_or(""),
                          machine.GetString(record, kMimeListValue).value_or(""));
    } else {
        ::unlink(path.c_str());
        // rmdir removes only an empty folder, so one with other files in it stays.
        if (name == kUninstaller) ::rmdir(FolderOf(path).c_str());
    }
    machine.DeleteKey(kCommonKey, name);
}

// How the path of a shared name's file ends.
std::string SharedFileEnding(const std::string& name)
{
    // For the uninstaller the folder's name belongs to the ending, because the program's name
    // alone would match too many paths.
    return name == kUrlProtocol ? std::string("/") + kUrlHandlerFile
           : name == kPathList  ? std::string("/") + kPathList
                                : std::string("/") + kUninstallerFolder + "/" + kUninstaller;
}

// The file the record of a shared name names; empty when it names none of the installer's own (a
// record that steers nothing).
std::string SharedNamePath(RegistryStore& machine, const std::string& name)
{
    const std::string path = machine.GetString(CommonKey(name), "path").value_or("");
    // Release deletes the file at this path, so a record that points anywhere else must come out
    // empty here.
    return EndsWith(path, SharedFileEnding(name)) ? path : std::string();
}

}  // namespace

std::vector<RegistryEntry> UrlProtocolEntries(const std::string& handler)
{
    // Parents stand before their children, which the writing and the removing code both rely on.
    // The last part of each entry lists the keys it adds as pairs of parent and name; the
    // "shell\open" entry adds two, "shell" and "open" below it.
    const std::string base = std::string(kClassesKey) + "\\" + kUrlProtocol;
    return {
        {base, {{"", "IPCC CALL Protocol Handler"}, {"URL Protocol", ""}}, {{kClassesKey, kUrlProtocol}}},
        {base + "\\DefaultIcon", {{"", "\"" + handler + "\",0"}}, {{base, "DefaultIcon"}}},
        {base + "\\shell\\open", {{"", "&Open"}}, {{base, "shell"}, {base + "\\shell", "open"}}},
        // The handler gets the link as one quoted argument, never as switches of its own.
        {base + "\\shell\\open\\command", {{"", "\"" + handler + "\" \"%1\""}}, {{base + "\\shell\\open", "command"}}},
        {std::string(kMimeKey) + "\\application/x-ipcccall", {{"Extension", ".ipcccall"}}, {{kMimeKey, "application/x-ipcccall"}}},
    };
}

std::string UrlHandlerLauncher(const std::string& handler)
{
    // What the desktop reads: a handler for the links' type, the link as its one argument.
    return "[Desktop Entry]\nType=Application\nName=IPCC CALL Protocol Handler\nExec=" + DesktopExecQuote(handler) +
           " %u\nNoDisplay=true\nMimeType=" + kUrlMimeType + ";\n";
}

std::string PathListText(const std::string& target)
{
    // Only "main" holds a full path; the other entries are relative to it. The target comes from
    // outside and may hold characters such as '&', so it is escaped, while the fixed names need
    // none. "/opt/a" is written as "/opt/a/".
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<path>\r\n<p name=\"main\">" +
                       ovXML::CXMLDOMInterface::EscapeXmlText(EnsureSlash(target)) + "</p>\r\n";
    for (const auto& entry : kPathListFolders) text += std::string("<p name=\"") + entry[0] + "\">" + entry[1] + "</p>\r\n";
    return text + "</path>\r\n";
}

// For the links, a list of runs decides alone: an empty one means not held, whatever the count
// says. Only where there is no list does their count decide.
bool SharedNameHeld(RegistryStore& machine, const std::string& name)
{
    // The links' runs say who holds them, where the record lists them.
    if (name == kUrlProtocol)
        if (const std::optional<std::vector<LinkRun>> runs = ReadLinkRuns(machine)) return !runs->empty();
    // Else a product whose key notes the name holds it, also while its count is let go for a moment
    // (its upgrade under way, or dead there); the links go by their runs.
    return machine.GetDword(CommonKey(name), kReferenceValue).value_or(0) > 0 ||
           (name != kUrlProtocol && !Holders(machine, name).empty());
}

bool UninstallerStartedByAnEntry(RegistryStore& machine, const std::string& path)
{
    // The paths are compared as text, so two spellings of the same file do not match.
    const std::vector<std::string> programs = Holders(machine, kUninstaller);
    return std::find(programs.begin(), programs.end(), path) != programs.end();
}

bool SharedNameNotedByAnother(RegistryStore& machine, const std::string& name, const std::string& product)
{
    // The product's own note is left out, so it cannot keep the name in use for itself.
    return !Holders(machine, name, product).empty();
}

std::string SharedNameOfFile(const std::string& path)
{
    // The reverse of SharedFileEnding: the name whose ending the path has, or an empty text for a
    // file that is none of the three.
    for (const std::string name : {kUrlProtocol, kPathList, kUninstaller})
        if (EndsWith(path, SharedFileEnding(name))) return name;
    return {};
}

bool IsUrlProtocolKey(const std::string& key)
{
    // Below the protocol's own key everything counts, also subkeys the installer never wrote. The
    // "\" in the prefix keeps out a neighbour whose name merely starts alike. Of the MIME database
    // only the one exact key counts.
    for (const RegistryEntry& entry : UrlProtocolEntries(""))
        if (key == entry.key || (entry.key == std::string(kClassesKey) + "\\" + kUrlProtocol && key.rfind(entry.key + "\\", 0) == 0))
            return true;
    return false;
}

bool ReleaseSharedName(RegistryStore& machine, const std::string& name)
{
    const std::string path = SharedNamePath(machine, name);
    // False means that no usable record was there and nothing was changed.
    if (path.empty()) return false;
    Release(machine, name, path);
    return true;
}

// With a usable path, a held name is handed on and any other is released. Without one the record
// is deleted only if nobody holds the name and it has no subkeys; otherwise it is left alone.
// Running this again on a settled store finds nothing more to release.
void SettleSharedNames(RegistryStore& machine)
{
    for (const std::string name : {kUrlProtocol, kPathList, kUninstaller}) {
        const std::string path = SharedNamePath(machine, name);
        const bool held = SharedNameHeld(machine, name);
        if (path.empty() && !held && machine.SubKeys(CommonKey(name)).empty()) {
            // What is left of a record nobody counts; of the links, also the values a product wrote
            // over a dead run's and left to that run at its uninstall, which the run's undo keeps.
            if (name == kUrlProtocol) RemoveUrlProtocolKeys(machine);
            machine.DeleteKey(kCommonKey, name);
        } else if (path.empty())
            continue;
        else if (held)
            HandOn(machine, name, path);
        else
            Release(machine, name, path);
    }
    // This comes last, when the releases above have already taken their files away.
    RemoveEmptyLeftFolders(machine);
}

std::string FileHolder(RegistryStore& machine, const std::string& path)
{
    // The path is the value's name and the product its text, so a file has one holder at a time.
    // An empty answer means that none is recorded.
    return machine.GetString(kHeldFilesKey, path).value_or("");
}

bool HoldFile(RegistryStore& machine, const std::string& path, const std::string& product)
{
    // The store is written only when the holder changes. Another product's hold is replaced
    // without asking, so a caller that minds must use FileHeldByAnother first.
    return FileHolder(machine, path) == product || machine.SetString(kHeldFilesKey, path, product);
}

bool FileHeldByAnother(RegistryStore& machine, const std::string& path, const std::string& product)
{
    const std::string holder = FileHolder(machine, path);
    // A file without a recorded holder, or a caller without a product name, is no conflict.
    return !holder.empty() && !product.empty() && holder != product;
}

void LetGoFile(RegistryStore& machine, const std::string& path, const std::string& product)
{
    // Only the holder itself can let go. Without the first test, an empty product would equal the
    // empty answer for a file nobody holds.
    if (!product.empty() && FileHolder(machine, path) == product) machine.DeleteValue(kHeldFilesKey, path);
}

bool HoldsOnlySharedNames(RegistryStore& machine, const std::string& folder)
{
    std::set<std::string> shared;
    for (const std::string name : {kUrlProtocol, kPathList, kUninstaller}) {
        const std::string path = SharedNamePath(machine, name);
        if (path.empty() || !SharedNameHeld(machine, name)) continue;
        shared.insert(path);
        // In the folder above the uninstaller's, the entry found is that folder and not the
        // program, so both paths are on the list.
        if (name == kUninstaller) shared.insert(FolderOf(path));
    }
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be read answers false, since nothing is known of what it holds. An
    // empty one answers true.
    if (!dir) return false;
    bool only = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && !shared.count(EnsureSlash(folder) + name)) only = false;
    }
    ::closedir(dir);
    return only;
}

int GetComponentKind(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // The name is cut out before the dot is looked for, so a dot in a folder's name is not taken
    // for an extension. In lower case "SETUP.EXE" is an executable too.
    const std::string name = Lower(slash == std::string::npos ? path : path.substr(slash + 1));
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // Only the start of the extension is compared, so ".exe_" counts as ".exe".
    if (extension.rfind(".exe", 0) == 0) return kExecutable;
    if (extension.rfind(".dll", 0) == 0 || extension.rfind(".ocx", 0) == 0 || extension.rfind(".so", 0) == 0)
        return kLibrary;
    return kOtherFile;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::string> x = Fields(a);
    const std::vector<std::string> y = Fields(b);
    // A missing version, or one with a single field, makes a count as older, even when b is the
    // one that lacks it. UpdateSharedFileCount relies on this for a record that has no version
    // yet.
    if (x.empty() || y.empty()) return kOlder;
    if (x.size() < 2 || y.size() < 2) return kOlder;
    if (x[1].empty() || y[1].empty()) return kOlder;
    // The second field is one character and then a number. The characters must agree before
    // anything is compared: "5.R3.1.0" against "5.S3.1.0" is kNotComparable. "5.R3.1.0" against
    // "5.R12.1.0" is kOlder, as 3 is less than 12 when read as numbers.
    if (x[1][0] != y[1][0]) return kNotComparable;
    if (const int c = Compare(Number(x[0]), Number(y[0])); c != kEqual) return c;
    if (const int c = Compare(Number(x[1].substr(1)), Number(y[1].substr(1))); c != kEqual) return c;
    // When all shared fields are equal but one version ends early, no order is claimed: "5.R3"
    // against "5.R3.1" is kNotComparable.
    if (x.size() < 3 || y.size() < 3) return kNotComparable;
    if (const int c = Compare(Number(x[2]), Number(y[2])); c != kEqual) return c;
    if (x.size() < 4 || y.size() < 4) return kNotComparable;
    return Compare(Number(x[3]), Number(y[3]));
}

std::string GetSharedFileVersion(RegistryStore& machine, const std::string& name)
{
    // At most the first 49 characters are answered, and an empty text when nothing is recorded.
    return machine.GetString(CommonKey(name), "version").value_or("").substr(0, 49);
}

bool UpdateSharedFileCount(RegistryStore& machine, const std::string& name, const std::string& path,
                           const std::string& version)
{
    const std::string key = CommonKey(name);
    if (!machine.CreateKey(key)) return false;
    const std::string recorded = machine.GetString(key, "version").value_or("");
    // A new record has no version and so counts as older: the first product writes path, version
    // and a count of 1. A second one with the same version leaves path and version as they are and
    // raises the count to 2. A version that is not comparable also only adds to the count.
    if (CompareVersions(recorded, version) == kOlder) {
        return machine.SetString(key, "path", path) && machine.SetString(key, "version", version) &&
               machine.SetDword(key, kReferenceValue, 1);
    }
    return machine.SetDword(key, kReferenceValue, machine.GetDword(key, kReferenceValue).value_or(0) + 1);
}

bool SharedFileInUse(RegistryStore& machine, const std::string& path)
{
    for (const std::string& name : machine.SubKeys(kCommonKey)) {
        // A record alone is not enough: it must name exactly this path, and its name must still be
        // held.
        if (machine.GetString(CommonKey(name), "path").value_or("") == path && SharedNameHeld(machine, name)) return true;
    }
    return false;
}

// The library is neither loaded nor run. Registering means a value named after its path, which
// UnregisterDll deletes again.
int RegisterDll(RegistryStore& machine, const std::string& path) { return Record(machine, path, "library") ? 0 : -1; }

int UnregisterDll(RegistryStore& machine, const std::string& path)
{
    return machine.DeleteValue(kRegistrationsKey, path) ? 0 : -1;
}

bool RegisterExeServer(RegistryStore& machine, const std::string& path, bool isService)
{
    // The server is not started; isService changes only the text that is recorded.
    return Record(machine, path, isService ? "Service" : "RegServer");
}

bool UnregisterExeServer(RegistryStore& machine, const std::string& path)
{
    return machine.DeleteValue(kRegistrationsKey, path);
}

void EnsureComPlusApplication(RegistryStore& machine, const std::string& name, const std::string& level)
{
    const std::string key = std::string(kComPlusKey) + "\\" + name;
    if (machine.KeyExists(key)) return;  // an existing application keeps its level
    machine.CreateKey(key);
    machine.SetString(key, "Authentication", level);
}

void InstallComPlusComponent(RegistryStore& machine, const std::string& application, const std::string& dll)
{
    RemoveComPlusComponent(machine, dll);  // at most one application holds a component
    machine.SetString(std::string(kComPlusKey) + "\\" + application, dll, "component");
}

bool FindComPlusComponent(RegistryStore& machine, const std::string& application, const std::string& dll)
{
    for (const std::string& app : machine.SubKeys(kComPlusKey)) {
        // An empty application name searches all of them.
        if (!application.empty() && app != application) continue;
        if (machine.GetString(std::string(kComPlusKey) + "\\" + app, dll)) return true;
    }
    return false;
}

void RemoveComPlusComponent(RegistryStore& machine, const std::string& dll)
{
    for (const std::string& app : machine.SubKeys(kComPlusKey)) {
        const std::string key = std::string(kComPlusKey) + "\\" + app;
        if (machine.GetString(key, dll)) machine.DeleteValue(key, dll);
    }
}

std::string DesktopExecQuote(const std::string& argument)
{
    // Escaped once for the quoted argument and once more for the key's string value.
    std::string quoted = "\"";
    // A '$' gets two backslashes in front, and a backslash becomes four, because the file's reader
    // undoes one level for the string and another for the quotes. The '%' is doubled as it would
    // otherwise start a field code such as %u. So 5%$a becomes "5%%\\$a".
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else if (c == '\\')
            quoted += "\\\\\\\\";
        else if (c == '%')
            quoted += "%%";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string LauncherPath(const std::string& folder, const std::string& name)
{
    const std::string suffix = kLauncherSuffix;
    const std::string path = EnsureSlash(folder) + name;
    const std::string lower = Lower(name);
    // The suffix is looked for in lower case, but the name keeps its spelling: "App" becomes
    // "App.desktop", while "App.DESKTOP" stays as it is and gets no second suffix.
    const bool named = lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    return named ? path : path + suffix;
}

std::string LauncherShownName(const std::string& name)
{
    const std::string suffix = kLauncherSuffix;
    // "App.desktop" is shown as "App". A name that is nothing but the suffix is shown whole, since
    // cutting it would leave no name.
    return name.size() > suffix.size() && Lower(name).rfind(suffix) == name.size() - suffix.size()
               ? name.substr(0, name.size() - suffix.size())
               : name;
}
