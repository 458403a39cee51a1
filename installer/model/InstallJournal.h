#pragma once
// The undo journal: every change an install makes, oldest first, and its file "uninst.al" in the
// object-archive layout the uninstaller reads. Undo runs newest first.

#include "installer/model/RegistryStore.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace iInstallStruct {

// What an undo needs of the machine: the store that holds HKEY_LOCAL_MACHINE.
struct UndoEnvironment {
    RegistryStore* machine = nullptr;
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

}  // namespace iInstallStruct

class InstallJournal {
public:
    // Bounds on what a journal file may claim, so a damaged file cannot make the installer allocate
    // without limit.
    static constexpr uint32_t kMaxActions = 1000000;
    static constexpr uint32_t kMaxTextLength = 4096;
    static constexpr size_t kMaxClassName = 63;

    void Append(std::unique_ptr<iInstallStruct::Action> action) { actions_.push_back(std::move(action)); }
    // Puts actions in front of the oldest, in their order.
    void Prepend(std::vector<std::unique_ptr<iInstallStruct::Action>> actions)
    {
        actions_.insert(actions_.begin(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
    }
    template <class A, class... Args>
    void Add(Args&&... args)
    {
        actions_.push_back(std::make_unique<A>(std::forward<Args>(args)...));
    }
    const std::vector<std::unique_ptr<iInstallStruct::Action>>& Actions() const { return actions_; }
    void Clear() { actions_.clear(); }

    std::string Serialize() const;
    // Replaces the content; false with error on a damaged file (the actions read so far stay).
    bool Deserialize(const std::string& bytes, std::string& error);

    // The file must be a regular file of this user that no one else can write, in a folder no one else
    // can write: the journal steers what the installer deletes.
    bool Load(const std::string& path, std::string& error);
    bool Save(const std::string& path, std::string& error) const;  // mode 0600, replaced atomically
    // Undoes every action newest first and goes on past a failed one; each failure is one line of the answer.
    std::vector<std::string> UndoAll(const iInstallStruct::UndoEnvironment& env) const;

private:
    std::vector<std::unique_ptr<iInstallStruct::Action>> actions_;
};
