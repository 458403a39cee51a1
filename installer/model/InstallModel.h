/*
 * Holds the tree that a setup fills from its script and then runs against the machine. Load fills
 * each element from its own node; Product then drives the groups twice, first copying every item
 * and then finishing the files and components, before it writes the product's entries, shortcuts,
 * link handler and services. The same PathMacros, journal and notifier are handed down through
 * these calls, so a step that fails deep in a group can end the whole install, and what was
 * journaled can be undone. InstallUninstaller adds to the tree, so it has to come before
 * Product::Install.
 */
#pragma once
// The install script "install.xml" as a model: the product, its file groups and items, its shortcuts,
// programs to run and services. Each class reads its own element; the install operations live beside
// (ItemInstall, InstallSequence, ShellAndServices).

#include "desktop/foundation/XmlDom.h"
#include "installer/model/IProcessNotify.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/PathMacros.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace InstErr {

class InstallException : public std::exception {
public:
    InstallException();                       // the text of "UnknowError"
    explicit InstallException(const char* key);  // the text of the key
    // The pointer belongs to the exception and is good only while that object lives.
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace InstErr

namespace iInstallStruct {

using Document = ovXML::CXMLDOMInterface;
using Node = ovXML::Node;

bool ParseBool(const std::string& text);
void ReadTextFile(const std::string& path, std::string& text);

class Element {
public:
    // FileGroup::files owns a FileUninstallItem through a FileItem pointer, so deletion through a
    // base has to reach the derived destructor.
    virtual ~Element() = default;
    virtual void Load(Document& doc, Node node) = 0;
};

class InstallableItem : public Element {
public:
    virtual int Install(PathMacros& context, InstallJournal& journal, const std::string& source,
                        const std::string& target, IProcessNotify* notify) = 0;
    // FileGroup::Finish reads the result: kRetry with a notifier calls Finish again, kAbort ends
    // the install, and any other answer, kIgnore included, moves on to the next item.
    virtual int Finish(PathMacros&, InstallJournal&, IProcessNotify*) { return IProcessNotify::kDone; }
    static int ReportCopyError(const std::string& name, const std::string& reason, IProcessNotify* notify);

    std::string description;
    std::string Name;
    // Has to be filled before Finish: RegisterUninstall puts it into the uninstall command, the
    // shared count and the journal.
    std::string installedPath;
    bool NeedUnInstall = true;
    bool Overwriter = true;

protected:
    // Copies one item; checkVersion runs between the status line and the copy.
    int CopyItem(PathMacros& context, InstallJournal& journal, const std::string& source, const std::string& target,
                 IProcessNotify* notify, int (*checkVersion)(InstallableItem&, PathMacros&, IProcessNotify*));
};

class FileItem : public InstallableItem {
public:
    void Load(Document& doc, Node node) override;
    int Install(PathMacros& context, InstallJournal& journal, const std::string& source, const std::string& target,
                IProcessNotify* notify) override;
};

// Copied like any other file of its group; only finishing differs, where it writes the product's
// uninstall entry.
class FileUninstallItem : public FileItem {
public:
    int Finish(PathMacros& context, InstallJournal& journal, IProcessNotify* notify) override
    {
        return RegisterUninstall(context, journal, notify);
    }
    // Asks the user and retries by itself, so kRetry does not reach FileGroup::Finish; without a
    // notifier a failure is kAbort. The shared count comes last in the chain, so a retry after a
    // failed key write does not count the uninstaller twice. The journal gets its two actions only
    // once everything is written.
    int RegisterUninstall(PathMacros& context, InstallJournal& journal, IProcessNotify* notify);
    std::string productName;
};

class ComPlus : public Element {
public:
    struct Property {
        std::string Name;
        std::string Type;
        std::string Value;
    };
    void Load(Document& doc, Node node) override;
    std::vector<Property> properties;
};

class Component : public InstallableItem {
public:
    void Load(Document& doc, Node node) override;
    int Install(PathMacros& context, InstallJournal& journal, const std::string& source, const std::string& target,
                IProcessNotify* notify) override;
    int Finish(PathMacros& context, InstallJournal& journal, IProcessNotify* notify) override
    {
        return Register(context, journal, notify);
    }
    int Register(PathMacros& context, InstallJournal& journal, IProcessNotify* notify);

    std::string Version;
    bool IsShare = false;
    bool NeedRegister = false;
    std::string ComPlusApp;
    bool IsService = false;
    bool UnRegister = true;
    std::string ComPlusAppLevel = "4";
    bool ComPlusAccessCheck = false;
    ComPlus comPlus;
};

class DirectoryItem : public Element {
public:
    void Load(Document& doc, Node node) override;
    // CountSteps passes the group's source folder without this element's Name, while
    // FileGroup::Install hands Install the source folder with Name appended.
    int CountFiles(PathMacros& context, const std::string& folder) const;
    void ListFiles(PathMacros& context, const std::string& folder, std::vector<std::string>& list) const;
    static void ListFilesOnDisk(const std::string& folder, std::vector<std::string>& list);
    bool Install(PathMacros& context, InstallJournal& journal, const std::string& folder, const std::string& target,
                 IProcessNotify* notify);
    int InstallFile(PathMacros& context, InstallJournal& journal, const std::string& source, const std::string& target,
                    IProcessNotify* notify);
    std::string Name;
};

// Install takes files, then components, then directories, and stops at the first that returns
// false. Finish visits only files and components, since a DirectoryItem has no finishing step.
class FileGroup : public Element {
public:
    void Load(Document& doc, Node node) override;
    // Adds each non-empty piece of SubDir and a slash to programFolder, which must itself end in a
    // slash. "a//b/" gives programFolder + "a/b/"; an empty SubDir gives programFolder alone.
    std::string SourceFolder(const PathMacros& context) const;
    bool Install(PathMacros& context, InstallJournal& journal, IProcessNotify* notify);
    bool Finish(PathMacros& context, InstallJournal& journal, IProcessNotify* notify);

    std::string Name;
    std::string TargetLocation = "{TargetDir}";
    std::string SubDir;
    std::string Description;
    // Held by pointer because a FileUninstallItem stored by value would be sliced to a FileItem
    // and lose its own Finish.
    std::vector<std::unique_ptr<FileItem>> files;
    std::vector<std::unique_ptr<Component>> components;
    std::vector<DirectoryItem> directories;
};

class Shortcut : public Element {
public:
    void Load(Document& doc, Node node) override;
    std::string Name;
    std::string Description;
    std::string TargetLocation;
    std::string arguments;
};

class ShortcutGroup : public Element {
public:
    void Load(Document& doc, Node node) override;
    void CreateAll(const std::string& folder, PathMacros& context, InstallJournal& journal);
    std::vector<Shortcut> shortcuts;
};

class Folder : public Element {
public:
    void Load(Document& doc, Node node) override;
    void Install(const std::string& programsFolder, PathMacros& context, InstallJournal& journal);
    std::string Name;
    ShortcutGroup shortcuts;
};

class RunApplication : public Element {
public:
    void Load(Document& doc, Node node) override;
    void Run(PathMacros& context);
    std::string Name;
};

class RunApplications : public Element {
public:
    void Load(Document& doc, Node node) override;
    void RunAll(PathMacros& context);
    std::vector<RunApplication> programs;
};

class Service : public Element {
public:
    void Load(Document& doc, Node node) override;
    bool Exists(const PathMacros& context) const;
    bool Stop(const PathMacros& context) const;
    // The unit is set aside in the journal, not deleted: a rollback puts it back.
    bool Delete(PathMacros& context) const;
    bool Create(PathMacros& context, InstallJournal& journal) const;
    void Remove(PathMacros& context) const;
    void ReportEvent(int type, int id, const std::string& text) const;
    std::string UnitPath(const PathMacros& context) const;

    std::string Name;
    std::string ServiceName;
};

class Servicess : public Element {
public:
    void Load(Document& doc, Node node) override;
    void RemoveAll(PathMacros& context);
    void CreateAll(PathMacros& context, InstallJournal& journal);
    void Reload(const PathMacros& context) const;  // tells systemd that units changed
    std::vector<Service> services;
};

class UISetting : public Element {
public:
    void Load(Document& doc, Node node) override;
    std::string backgroundPicture;
};

class OldProduct : public Element {
public:
    void Load(Document& doc, Node node) override;
    void LookUpPath(const PathMacros& context);
    std::string Name;
    std::string installedFolder;
};

class Product : public Element {
public:
    enum ReadmePosition { kBegin = 0, kEnd = 1, kNeverShow = 2 };

    // The parameter hides the member of the same name: the system folders are moved into macros,
    // and the list of menu folders starts empty.
    explicit Product(SystemFolders folders) : macros(std::move(folders)) {}

    void Load(Document& doc, Node root) override;
    // Call it once, after Name and the journal path are settled, because both are copied into the
    // new group and shortcut here. A second call would add both again.
    void InstallUninstaller();
    // The shared uninstaller from this setup, where an installed product's uninstall entry starts it and
    // it is gone (an earlier installer took it away with another product). Counted as it stands.
    void PutBackUninstaller();
    // One step for each file and component plus the files of each directory: 2 files, 1 component
    // and a directory of 5 files make 8.
    int CountSteps();
    // The install proper; false after an abort, a cancel or a failed finishing step.
    bool Install(InstallJournal& journal, IProcessNotify* notify);
    // Journals the key only after both values are written. A retry simply writes the same values
    // again.
    bool RegisterProduct(InstallJournal& journal);
    // Called only when NeedPathFile is set and IsAddin is not; Install goes on whatever it
    // returns.
    bool WritePathXml(InstallJournal& journal);
    // Sets the default handler before counting this product as a holder of the links. The other
    // way round, MakeDefaultUrlHandler would find the name held already and take the first product
    // for a later one.
    bool RegisterUrlProtocol(InstallJournal& journal);
    // A missing list counts as empty, but another read error returns false before the user's list
    // is overwritten. If the list names "a.desktop" and no product holds the links, that name is
    // recorded as the earlier handler and the runs start afresh with this product. If the links
    // are held and the list still names our handler file, the record stays as it is.
    bool MakeDefaultUrlHandler(InstallJournal& journal);
    bool CreateShortcuts(InstallJournal& journal);
    // Not part of Install, so the caller has to run it.
    void RemoveServices() { services.RemoveAll(macros); }
    void CreateServices(InstallJournal& journal) { services.CreateAll(macros, journal); }

    std::string Name;
    std::string Version;
    UISetting userInterface;
    std::string readme;
    std::string license;
    int readmePosition = kBegin;
    std::vector<std::unique_ptr<FileGroup>> fileGroups;
    std::vector<OldProduct> oldProducts;
    std::vector<Folder> folders;
    ShortcutGroup desktop;
    PathMacros macros;
    RunApplications runApplications;
    bool NeedPathFile = false;
    bool IsAddin = false;
    Servicess services;
    // Has to name the same place as the {WindowsDir} target in InstallUninstaller, since
    // PutBackUninstaller looks here for the file.
    std::string UninstallerPath() const;
    std::string UrlHandlerPath() const;
};

class Model {
public:
    explicit Model(SystemFolders folders = SystemFolders::FromEnvironment());
    // Finds and reads the script: the signed payload "data.idt" beside the program, else "install.xml".
    bool Load(const std::string& programFolder);
    void ParseInstallXml(const std::string& xml);

    Product product;
    InstallJournal journal;
    std::string publicKey;  // the pinned payload key (32 raw bytes); tests may set their own
    bool installed = false;  // the install ended with its journal saved
};

}  // namespace iInstallStruct
