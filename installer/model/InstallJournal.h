#pragma once
// The undo journal: every change an install makes, oldest first, and its file "uninst.al" in the
// object-archive layout the uninstaller reads. Undo runs newest first. While an install runs, its journal
// is written through to a file of its own, each action on the disk before the change it describes.

#include "installer/model/FolderSteps.h"
#include "installer/model/RegistryStore.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace iInstallStruct {

// What an undo needs of the machine: the store that holds HKEY_LOCAL_MACHINE, for a walk over a whole
// journal the registry values it has already taken back (only the newest change of a value acts), and
// whether it rolls back a running install (everything back as it was when that install began) rather
// than removing an installed product, and the product whose run it undoes.
struct UndoEnvironment {
    RegistryStore* machine = nullptr;
    std::set<std::string>* valuesTakenBack = nullptr;
    bool rollback = false;
    std::string product = {};
    const std::set<std::string>* notedKeys = nullptr;  // the registry keys the undone journal's notes change
};

class ArchiveWriter;
class ArchiveReader;

class Action {
public:
    virtual ~Action() = default;
    virtual const char* ClassName() const = 0;
    virtual void Serialize(ArchiveWriter& out) const = 0;
    virtual void Deserialize(ArchiveReader& in) = 0;
    // False when the change could not be taken back; the reason goes to error.
    virtual bool Undo(const UndoEnvironment& env, std::string& error) const = 0;
};

class ActionFile : public Action {
public:
    ActionFile() = default;
    explicit ActionFile(std::string path) : path(std::move(path)) {}
    const char* ClassName() const override { return "ActionFile"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    std::string path;
};

class ActionDirectory : public Action {
public:
    ActionDirectory() = default;
    explicit ActionDirectory(std::string path) : path(std::move(path)) {}
    const char* ClassName() const override { return "ActionDirectory"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    std::string path;
};

class ActionComponent : public Action {
public:
    ActionComponent() = default;
    ActionComponent(bool unregister, std::string file, std::string name, bool executable, bool comPlus)
        : unregister(unregister), file(std::move(file)), name(std::move(name)), executable(executable), comPlus(comPlus)
    {
    }
    const char* ClassName() const override { return "ActionComponent"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    uint32_t unregister = 1;
    std::string file;
    std::string name;
    uint32_t executable = 0;
    uint32_t comPlus = 0;
};

class ActionRegister : public Action {
public:
    ActionRegister() = default;
    ActionRegister(std::string parent, std::string sub) : parent(std::move(parent)), sub(std::move(sub)) {}
    const char* ClassName() const override { return "ActionRegister"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    std::string parent;
    std::string sub;
};

// What an install set aside before it changed a file: the copy it put back on a rollback, or no copy
// when the file did not exist (a rollback deletes it). Only a running install's journal holds these:
// the journal of a finished install never does.
class ActionBackup : public Action {
public:
    ActionBackup() = default;
    ActionBackup(std::string path, std::string copy) : path(std::move(path)), copy(std::move(copy)) {}
    const char* ClassName() const override { return "ActionBackup"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    std::string path;
    std::string copy;
};

// One value of the registry file as an install changes it: what it held before the install's first
// change of it (origin), before this change (earlier) and after (written); none: there was no value.
// Journaled before the change, with the token of the run stamp saved with it, then marked made once it
// is; a later change of the same value marks it superseded. Undone by putting the origin back, unless someone changed the value since: then it stays
// theirs, and a product count only loses what the install added. Only a running install's journal, and
// an undo's action under way, hold these.
class ActionRegistryValue : public Action {
public:
    using Value = std::optional<std::string>;
    static constexpr uint32_t kMade = 8;
    static constexpr uint32_t kSuperseded = 16;
    // Noted by an undo under way: taking it back leaves the action below it to take back the value.
    static constexpr uint32_t kOfAnUndo = 32;
    // Found not made by the run's stamp (see RunStamps.h).
    static constexpr uint32_t kNotMade = 128;
    ActionRegistryValue() = default;
    ActionRegistryValue(std::string key, std::string name, Value origin, Value earlier, Value written)
        : key(std::move(key)), name(std::move(name)), origin(std::move(origin)), earlier(std::move(earlier)),
          written(std::move(written))
    {
    }
    const char* ClassName() const override { return "ActionRegistryValue"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    std::string key;
    std::string name;
    Value origin;
    Value earlier;
    Value written;
    uint32_t status = 0;  // kMade, kSuperseded, kOfAnUndo, kNotMade
    std::string stamp;    // empty in the notes of earlier installers
};

// The default handler of a MIME type that the install set in a "mimeapps.list": undone by putting the
// earlier handler back (none: the line goes), unless someone chose another handler since. The links'
// handler shared by products: an uninstall leaves it while another product holds the links; a rollback
// puts back the line the list held when the install began.
class ActionMimeDefault : public Action {
public:
    ActionMimeDefault() = default;
    ActionMimeDefault(std::string list, std::string type, std::string earlier, std::string handler)
        : list(std::move(list)), type(std::move(type)), earlier(std::move(earlier)), handler(std::move(handler))
    {
    }
    const char* ClassName() const override { return "ActionMimeDefault"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment& env, std::string& error) const override;
    std::string list;
    std::string type;
    std::string earlier;  // empty: there was none; the handler itself: it was ours already
    std::string handler;
};

// The run that writes the journal file, by the number it took as it began (see RunNumbers.h). Nothing to
// undo; the journal of a finished install holds none.
class ActionRun : public Action {
public:
    ActionRun() = default;
    explicit ActionRun(uint32_t number) : number(number) {}
    const char* ClassName() const override { return "ActionRun"; }
    void Serialize(ArchiveWriter& out) const override;
    void Deserialize(ArchiveReader& in) override;
    bool Undo(const UndoEnvironment&, std::string&) const override { return true; }
    uint32_t number = 0;
};

}  // namespace iInstallStruct

class InstallJournal {
public:
    // Bounds on what a journal file may claim, so a damaged file cannot make the installer allocate
    // without limit.
    static constexpr uint32_t kMaxActions = 1000000;
    static constexpr uint32_t kMaxTextLength = 4096;
    static constexpr size_t kMaxClassName = 63;

    InstallJournal() = default;
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;
    ~InstallJournal() { CloseFile(); }

    // Appends the action, and with a file open writes it there (synced) first. False when the file could
    // not take it: the change it describes must not be made. The action is kept in memory all the same.
    bool Append(std::unique_ptr<iInstallStruct::Action> action);
    // Puts actions in front of the oldest, in their order (never written through).
    void Prepend(std::vector<std::unique_ptr<iInstallStruct::Action>> actions)
    {
        actions_.insert(actions_.begin(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
    }
    template <class A, class... Args>
    bool Add(Args&&... args)
    {
        return Append(std::make_unique<A>(std::forward<Args>(args)...));
    }
    const std::vector<std::unique_ptr<iInstallStruct::Action>>& Actions() const { return actions_; }
    void Clear() { actions_.clear(); }
    // Keeps the oldest count actions, and with a file open the file names only those (synced). False
    // when the file could not take it.
    bool Truncate(size_t count);
    // Moves the actions out, leaving the journal empty.
    std::vector<std::unique_ptr<iInstallStruct::Action>> Take() { return std::move(actions_); }

    // Write-through: creates the file (mode 0600, locked against a second installer) with what the
    // journal holds, synced with its folder;
    // every later Append reaches it before Append returns. The count is always written in its wide form.
    bool OpenFile(const std::string& path, std::string& error);
    // Write-through to the file this journal was just loaded from, as OpenFile left it: the file is
    // locked and not rewritten. False when it holds anything else.
    bool Reopen(const std::string& path, std::string& error);
    // Writes the action at index again where it stands in the open file, not synced: for a change of
    // its fields that keeps its size.
    void RewriteInPlace(size_t index);
    // The open file was renamed to path.
    void FileRenamed(std::string path) { filePath_ = std::move(path); }
    void CloseFile();
    // True once a write through to the file failed: the journal on disk no longer covers every change.
    bool FileFailed() const { return fileFailed_; }
    const std::string& FilePath() const { return filePath_; }  // empty while no file is open

    std::string Serialize() const;
    // Replaces the content; false with error on a damaged file (the actions read so far stay).
    bool Deserialize(const std::string& bytes, std::string& error);

    // The file must be a regular file of this user that no one else can write, in a folder no one else
    // can write: the journal steers what the installer deletes.
    bool Load(const std::string& path, std::string& error);
    bool Save(const std::string& path, std::string& error) const;  // mode 0600, replaced atomically and synced
    // Undoes every action newest first and goes on past a failed one; each failure is one line of the answer.
    std::vector<std::string> UndoAll(const iInstallStruct::UndoEnvironment& env) const;

private:
    // Where an action ends in the open file, and the archive's next index and new class after it.
    struct FileMark {
        off_t end = 0;
        uint32_t next = 1;
        std::string newClass;
    };

    bool WriteThrough(const iInstallStruct::Action& action);
    // The open file's bytes for what the journal holds, with their marks.
    std::string EncodeForFile();
    bool LockFile(const std::string& path, int flags, std::string& error);

    std::vector<std::unique_ptr<iInstallStruct::Action>> actions_;
    int fd_ = -1;
    std::string filePath_;
    off_t fileEnd_ = 0;
    std::map<std::string, uint32_t> fileClasses_;  // the archive's class indexes in the open file
    uint32_t fileNext_ = 1;
    std::vector<FileMark> fileMarks_;  // one per action in the file
    bool fileFailed_ = false;
};

