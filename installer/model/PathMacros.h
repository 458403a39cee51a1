#pragma once
// The install context: the folders chosen in the wizard, the macros that stand for machine folders,
// and the payload reader. Paths use '/'; a script may write '\', which counts as '/'.
//
// The macros' folders on Linux (a per-user install, also as root, unless system-wide is asked for):
//   {WindowsDir}       the installer's state folder: $XDG_DATA_HOME/Orvantel, or /var/lib/Orvantel
//   {SystemDir}        $HOME/.local/lib, or /usr/local/lib
//   {ProgramFileDir}   $HOME/.local/opt, or /opt
//   {DesktopDir}       $XDG_DESKTOP_DIR, else $HOME/Desktop
//   {ProgramFolderDir} $XDG_DATA_HOME/applications, or /usr/local/share/applications
//   {IISRoot}          the registry store's web-root value, normally empty
// The registry store: $ORVANTEL_REGISTRY_DIR when set, else per user $XDG_CONFIG_HOME/Orvantel/registry,
// or /var/lib/Orvantel/registry.

#include "installer/model/CUnzipFile.h"
#include "installer/model/FileBackups.h"
#include "installer/model/FolderSteps.h"
#include "installer/model/PathNames.h"
#include "installer/model/RegistryStore.h"
#include "installer/model/SystemFolders.h"

#include <string>

class PathMacros {
public:
    explicit PathMacros(SystemFolders folders = SystemFolders::FromEnvironment()) : folders_(std::move(folders)) {}

    std::string targetDir;
    std::string folder;
    std::string productName;
    std::string productIcon;  // the script's "Icon": the picture every launcher of the product shows
    std::string defaultDir;
    std::string defaultFolder;
    CUnzipFile archive;
    bool packed = false;
    std::string programFolder;  // the setup program's folder, ending in '/'
    FileBackups backups;        // files and registry values the running install changed

    std::string Expand(const std::string& path) const;
    std::string ResolveToken(const std::string& piece, bool& wasMacro) const;
    std::string ExpandDefaultDir() const { return Expand(defaultDir); }
    static const char* GetJournalFileName() { return "uninst.al"; }
    // The journal of a product sits in the state folder, which only its owner can write; a product name
    // that is not a plain file name has none.
    std::string JournalPathFor(const std::string& product) const;
    std::string JournalPath() const { return JournalPathFor(productName); }
    std::string GetIisRootPath() const;
    const SystemFolders& Folders() const { return folders_; }
    // The store of HKEY_LOCAL_MACHINE; while an install runs, each change made through it is noted in
    // its journal first (backups).
    RegistryStore Machine() { return RegistryStore(MachineFile(), &backups); }
    std::string UserFile() const;  // HKEY_CURRENT_USER's registry file
    std::string MachineFile() const;

    // Takes source (a path below the setup program's folder) out of the archive, or copies it from
    // disk, into target. False with a reason on failure.
    bool ExtractPackageFile(const std::string& target, const std::string& source, std::string& reason);

private:
    SystemFolders folders_;
};
