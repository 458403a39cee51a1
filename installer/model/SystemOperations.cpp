#include "installer/model/SystemOperations.h"

#include "installer/model/FileBackups.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/PathMacros.h"

#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> Fields(const std::string& version)
{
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

int Compare(long a, long b) { return a < b ? kOlder : a == b ? kEqual : kNewer; }
long Number(const std::string& text) { return std::atol(text.c_str()); }

std::string CommonKey(const std::string& name) { return std::string(kCommonKey) + "\\" + name; }

// Registry key names cannot hold '\': a file path becomes one name with '/' kept.
bool Record(RegistryStore& machine, const std::string& path, const std::string& how)
{
    return machine.SetString(kRegistrationsKey, path, how);
}

}  // namespace

int GetComponentKind(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = Lower(slash == std::string::npos ? path : path.substr(slash + 1));
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (extension.rfind(".exe", 0) == 0) return kExecutable;
    if (extension.rfind(".dll", 0) == 0 || extension.rfind(".ocx", 0) == 0 || extension.rfind(".so", 0) == 0)
        return kLibrary;
    return kOtherFile;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::string> x = Fields(a);
    const std::vector<std::string> y = Fields(b);
    if (x.empty() || y.empty()) return kOlder;
    if (x.size() < 2 || y.size() < 2) return kOlder;
    if (x[1].empty() || y[1].empty()) return kOlder;
    if (x[1][0] != y[1][0]) return kNotComparable;
    if (const int c = Compare(Number(x[0]), Number(y[0])); c != kEqual) return c;
    if (const int c = Compare(Number(x[1].substr(1)), Number(y[1].substr(1))); c != kEqual) return c;
    if (x.size() < 3 || y.size() < 3) return kNotComparable;
    if (const int c = Compare(Number(x[2]), Number(y[2])); c != kEqual) return c;
    if (x.size() < 4 || y.size() < 4) return kNotComparable;
    return Compare(Number(x[3]), Number(y[3]));
}

std::string GetSharedFileVersion(RegistryStore& machine, const std::string& name)
{
    return machine.GetString(CommonKey(name), "version").value_or("").substr(0, 49);
}

bool UpdateSharedFileCount(RegistryStore& machine, const std::string& name, const std::string& path,
                           const std::string& version)
{
    const std::string key = CommonKey(name);
    if (!machine.CreateKey(key)) return false;
    const std::string recorded = machine.GetString(key, "version").value_or("");
    if (CompareVersions(recorded, version) == kOlder) {
        return machine.SetString(key, "path", path) && machine.SetString(key, "version", version) &&
               machine.SetDword(key, kReferenceValue, 1);
    }
    return machine.SetDword(key, kReferenceValue, machine.GetDword(key, kReferenceValue).value_or(0) + 1);
}

bool SharedFileInUse(RegistryStore& machine, const std::string& path)
{
    for (const std::string& name : machine.SubKeys(kCommonKey)) {
        const std::string key = CommonKey(name);
        if (machine.GetString(key, "path").value_or("") == path && machine.GetDword(key, kReferenceValue).value_or(0) > 0)
            return true;
    }
    return false;
}

int RegisterDll(RegistryStore& machine, const std::string& path) { return Record(machine, path, "library") ? 0 : -1; }

int UnregisterDll(RegistryStore& machine, const std::string& path)
{
    return machine.DeleteValue(kRegistrationsKey, path) ? 0 : -1;
}

bool RegisterExeServer(RegistryStore& machine, const std::string& path, bool isService)
{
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

int CreateShellLink(InstallJournal* journal, const std::string& target, const std::string& arguments,
                    const std::string& folder, const std::string& working, const std::string& icon,
                    const std::string& name, bool isFolder, FileBackups* backups)
{
    std::string path = EnsureSlash(folder) + name;
    if (isFolder) {
        // Journaled first, and also when the folder exists.
        if (journal && !journal->Add<iInstallStruct::ActionDirectory>(path)) return -1;
        return ::mkdir(path.c_str(), 0755) == 0 ? 0 : -1;
    }
    const std::string suffix = ".desktop";
    if (Lower(name).size() < suffix.size() || Lower(name).compare(Lower(name).size() - suffix.size(), suffix.size(), suffix) != 0)
        path += suffix;
    const std::string shown = name.size() > suffix.size() && Lower(name).rfind(suffix) == name.size() - suffix.size()
                                  ? name.substr(0, name.size() - suffix.size())
                                  : name;
    std::string exec = DesktopExecQuote(target);
    if (!arguments.empty()) exec += " " + DesktopExecQuote(arguments);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + shown + "\nExec=" + exec + "\nPath=" + working +
                       "\nTerminal=false\n";
    if (!icon.empty()) text += "Icon=" + icon + "\n";
    if (backups ? !backups->Write(path, text, 0755) : !platform::replace_file(path, text, 0755)) return -1;
    if (journal) journal->Add<iInstallStruct::ActionFile>(path);
    return 0;
}
