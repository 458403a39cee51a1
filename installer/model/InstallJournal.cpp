#include "installer/model/InstallJournal.h"

#include "installer/model/FolderNotes.h"
#include "installer/model/LinkRuns.h"
#include "installer/model/MimeApps.h"
#include "installer/model/PathNames.h"
#include "installer/model/SystemOperations.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iInstallStruct {

class ArchiveWriter {
public:
    void Word(uint16_t v)
    {
        bytes_.push_back(static_cast<char>(v & 0xFF));
        bytes_.push_back(static_cast<char>(v >> 8));
    }
    void Dword(uint32_t v)
    {
        Word(static_cast<uint16_t>(v & 0xFFFF));
        Word(static_cast<uint16_t>(v >> 16));
    }
    void Text(const std::string& text)
    {
        if (text.size() < 0xFF) {
            bytes_.push_back(static_cast<char>(text.size()));
        } else if (text.size() < 0xFFFE) {
            bytes_.push_back(static_cast<char>(0xFF));
            Word(static_cast<uint16_t>(text.size()));
        } else {
            bytes_.push_back(static_cast<char>(0xFF));
            Word(0xFFFF);
            Dword(static_cast<uint32_t>(text.size()));
        }
        bytes_ += text;
    }
    void Raw(const std::string& s) { bytes_ += s; }
    std::string& Bytes() { return bytes_; }

private:
    std::string bytes_;
};

class ArchiveReader {
public:
    struct Damaged {
        std::string what;
    };
    explicit ArchiveReader(const std::string& bytes) : bytes_(bytes) {}
    uint8_t Byte()
    {
        Need(1);
        return static_cast<uint8_t>(bytes_[at_++]);
    }
    uint16_t Word()
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    uint32_t Dword()
    {
        const uint32_t low = Word();
        return low | (static_cast<uint32_t>(Word()) << 16);
    }
    std::string Raw(size_t count)
    {
        Need(count);
        std::string s = bytes_.substr(at_, count);
        at_ += count;
        return s;
    }
    std::string Text()
    {
        uint32_t length = Byte();
        if (length == 0xFF) {
            length = Word();
            if (length == 0xFFFF) length = Dword();
        }
        if (length > InstallJournal::kMaxTextLength) throw Damaged{"a text of " + std::to_string(length) + " bytes"};
        return Raw(length);
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    void Need(size_t count)
    {
        if (bytes_.size() - at_ < count) throw Damaged{"the file ends early"};
    }
    const std::string& bytes_;
    size_t at_ = 0;
};

void ActionFile::Serialize(ArchiveWriter& out) const { out.Text(path); }
void ActionFile::Deserialize(ArchiveReader& in) { path = in.Text(); }
void ActionDirectory::Serialize(ArchiveWriter& out) const { out.Text(path); }
void ActionDirectory::Deserialize(ArchiveReader& in) { path = in.Text(); }
void ActionRun::Serialize(ArchiveWriter& out) const { out.Dword(number); }
void ActionRun::Deserialize(ArchiveReader& in) { number = in.Dword(); }
void ActionRegister::Serialize(ArchiveWriter& out) const
{
    out.Text(parent);
    out.Text(sub);
}
void ActionRegister::Deserialize(ArchiveReader& in)
{
    parent = in.Text();
    sub = in.Text();
}
void ActionBackup::Serialize(ArchiveWriter& out) const
{
    out.Text(path);
    out.Text(copy);
}
void ActionBackup::Deserialize(ArchiveReader& in)
{
    path = in.Text();
    copy = in.Text();
}

namespace {

constexpr uint32_t kOriginHeld = 1;
constexpr uint32_t kEarlierHeld = 2;
constexpr uint32_t kWrittenHeld = 4;
constexpr uint32_t kStampHeld = 64;

uint32_t Held(const ActionRegistryValue::Value& value, uint32_t flag) { return value ? flag : 0; }

ActionRegistryValue::Value ReadValue(ArchiveReader& in, uint32_t flags, uint32_t flag)
{
    std::string text = in.Text();
    return (flags & flag) ? ActionRegistryValue::Value(std::move(text)) : std::nullopt;
}

long CountOf(const ActionRegistryValue::Value& value) { return value ? std::atol(value->c_str()) : 0; }

}  // namespace

void ActionRegistryValue::Serialize(ArchiveWriter& out) const
{
    out.Text(key);
    out.Text(name);
    out.Dword(Held(origin, kOriginHeld) | Held(earlier, kEarlierHeld) | Held(written, kWrittenHeld) |
              (stamp.empty() ? 0 : kStampHeld) | status);
    out.Text(origin.value_or(""));
    out.Text(earlier.value_or(""));
    out.Text(written.value_or(""));
    if (!stamp.empty()) out.Text(stamp);
}
void ActionRegistryValue::Deserialize(ArchiveReader& in)
{
    key = in.Text();
    name = in.Text();
    const uint32_t flags = in.Dword();
    status = flags & (kMade | kSuperseded | kOfAnUndo | kNotMade);
    origin = ReadValue(in, flags, kOriginHeld);
    earlier = ReadValue(in, flags, kEarlierHeld);
    written = ReadValue(in, flags, kWrittenHeld);
    if (flags & kStampHeld) stamp = in.Text();
}
void ActionMimeDefault::Serialize(ArchiveWriter& out) const
{
    out.Text(list);
    out.Text(type);
    out.Text(earlier);
    out.Text(handler);
}
void ActionMimeDefault::Deserialize(ArchiveReader& in)
{
    list = in.Text();
    type = in.Text();
    earlier = in.Text();
    handler = in.Text();
}
void ActionComponent::Serialize(ArchiveWriter& out) const
{
    out.Dword(unregister);
    out.Text(file);
    out.Text(name);
    out.Dword(executable);
    out.Dword(comPlus);
}
void ActionComponent::Deserialize(ArchiveReader& in)
{
    unregister = in.Dword();
    file = in.Text();
    name = in.Text();
    executable = in.Dword();
    comPlus = in.Dword();
}

bool ActionFile::Undo(const UndoEnvironment& env, std::string& error) const
{
    // A file that another product still counts or holds stays.
    if (env.machine && (SharedFileInUse(*env.machine, path) || FileHeldByAnother(*env.machine, path, env.product)))
        return true;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot delete " + path + ": " + std::strerror(errno);
        return false;
    }
    // The shared uninstaller goes with its folder, whichever run made that.
    if (SharedNameOfFile(path) == kUninstaller) ::rmdir(FolderOf(path).c_str());
    if (env.machine) {
        // A rollback takes the record back with the values it wrote: the earlier installation may hold it.
        if (!env.rollback) LetGoFile(*env.machine, path, env.product);
        RemoveEmptyLeftFolders(*env.machine);
    }
    return true;
}

bool ActionDirectory::Undo(const UndoEnvironment& env, std::string& error) const
{
    // Only an empty folder goes; one that holds files of someone else stays on purpose, noted for the
    // undo that takes the last of them (the registry file's folders are handed on by the undo's end:
    // the notes live in that file).
    if (::rmdir(path.c_str()) == 0 || errno == ENOENT) {
        if (env.machine) RemoveEmptyLeftFolders(*env.machine);
        return true;
    }
    if (errno == ENOTEMPTY || errno == EEXIST) {
        if (env.machine && !IsPathUnder(env.machine->File(), path) && !HoldsOnlySharedNames(*env.machine, path))
            LeaveFolder(*env.machine, path);
        return true;
    }
    error = "cannot remove the folder " + path + ": " + std::strerror(errno);
    return false;
}

namespace {

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The file of a shared name that no product holds any more, and not by the undone run's doing (its
// notes give the name back): the last holder took it away with the name, and a copy put back would be
// left to no one.
bool ReleasedSince(const UndoEnvironment& env, const std::string& path)
{
    const std::string name = SharedNameOfFile(path);
    if (!env.machine || name.empty() || (env.notedKeys && env.notedKeys->count(std::string(kCommonKey) + "\\" + name)))
        return false;
    return !SharedNameHeld(*env.machine, name);
}

}  // namespace

bool ActionBackup::Undo(const UndoEnvironment& env, std::string& error) const
{
    if (copy.empty()) {
        // A file made here that another product counts or holds since is theirs too.
        if (env.machine && (SharedFileInUse(*env.machine, path) || FileHeldByAnother(*env.machine, path, env.product)))
            return true;
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    } else if (SameFile(copy, path) || ReleasedSince(env, path)) {
        // A copy kept as a second link, the file not yet replaced: renaming one link onto the other
        // does nothing, and the copy would stay behind.
        if (::unlink(copy.c_str()) == 0 || errno == ENOENT) return true;
    } else if (std::rename(copy.c_str(), path.c_str()) == 0 || errno == ENOENT) {
        return true;  // no copy left: it is back already
    }
    error = "cannot restore " + path + ": " + std::strerror(errno);
    return false;
}

namespace {

// The line back to handler, unless someone chose another handler since.
bool PutLineBack(const std::string& list, const std::string& type, const std::string& ours, const std::string& handler,
                 std::string& error)
{
    const std::string file = LinkedFile(list);  // a link to the list stays a link
    std::string text;
    if (const int failed = platform::read_file(file, text)) {
        if (failed == ENOENT) return true;
        error = "cannot read " + list + ": " + std::strerror(failed);
        return false;
    }
    if (MimeDefault(text, type) != ours || handler == ours) return true;
    text = WithMimeDefault(text, type, handler);
    const bool done = HoldsNothing(text) ? ::unlink(file.c_str()) == 0 : platform::replace_file(file, text, 0644);
    if (done) return true;
    error = "cannot write " + list;
    return false;
}

// The links' line as the record's list of runs steers it: see LinkRuns. False when the record has no list.
bool UndoLinkRun(const ActionMimeDefault& action, const UndoEnvironment& env, bool& undone, std::string& error)
{
    std::optional<std::vector<LinkRun>> runs = ReadLinkRuns(*env.machine);
    if (!runs) return false;
    // This undo takes the list's value back: the value's own older changes act no more.
    if (env.valuesTakenBack) env.valuesTakenBack->insert(LinkRecord() + "\n" + kLinkRunsValue);
    const std::optional<std::string> back = DropLinkRuns(*runs, env.product, !env.rollback);
    undone = WriteLinkRuns(*env.machine, *runs);
    if (!undone) error = "cannot write the record " + LinkRecord();
    if (undone && back) undone = PutLineBack(action.list, action.type, action.handler, *back, error);
    // The last product's uninstall takes the links away with their record.
    if (undone && !env.rollback && runs->empty()) ReleaseSharedName(*env.machine, kUrlProtocol);
    return true;
}

}  // namespace

bool ActionMimeDefault::Undo(const UndoEnvironment& env, std::string& error) const
{
    if (bool undone = true; type == kUrlMimeType && env.machine && UndoLinkRun(*this, env, undone, error)) return undone;
    if (earlier == handler) return true;  // it was ours before: nothing changed
    // On an uninstall the links' handler stays while another product holds them; once none does, their
    // record gives back the handler it keeps (the user's latest own choice) with the rest of the links.
    if (type == kUrlMimeType && env.machine && !env.rollback &&
        (SharedNameHeld(*env.machine, kUrlProtocol) || ReleaseSharedName(*env.machine, kUrlProtocol)))
        return true;
    return PutLineBack(list, type, handler, earlier, error);
}

bool ActionRegistryValue::Undo(const UndoEnvironment& env, std::string& error) const
{
    // A later change of the value puts back the origin for both.
    if (!env.machine || (status & kSuperseded)) return true;
    if (env.valuesTakenBack && !(status & kOfAnUndo) && !env.valuesTakenBack->insert(key + "\n" + name).second)
        return true;
    RegistryStore& machine = *env.machine;
    const Value now = machine.GetString(key, name);
    // What the install left: what it wrote, unless the write was never made (killed in between). The
    // notes of earlier installers have no stamp to tell: the value is taken for it.
    const bool made = (status & kMade) || (stamp.empty() && now == written);
    const Value left = made ? written : earlier;
    const bool count = name == kReferenceValue;
    Value back = origin;
    if (now != left && key == LinkRecord() && name == kLinkRunsValue) {
        if (UndoLinkRunsWrite(machine, env.product, origin, left, made, (status & kOfAnUndo) != 0)) return true;
        error = "cannot write the record " + LinkRecord();
        return false;
    }
    if (now != left) {
        // Someone changed the value since: it stays theirs; of a count, only the install's share goes.
        if (!count || !now) return true;
        const long rest = CountOf(now) - (CountOf(left) - CountOf(origin));
        back = rest > 0 ? Value(std::to_string(rest)) : std::nullopt;
    } else if (!origin && !count && machine.GetDword(key, kReferenceValue).value_or(0) > 0) {
        return true;  // a record the install made that another product counts now stays theirs
    }
    if (back == now || (back ? machine.SetString(key, name, *back) : machine.DeleteValue(key, name))) return true;
    error = "cannot put back the registry value " + key + "\\" + name;
    return false;
}

bool ActionRegister::Undo(const UndoEnvironment& env, std::string& error) const
{
    if (!env.machine) return true;
    const std::string key = parent + "\\" + sub;
    if (!env.machine->KeyExists(key) || !env.machine->SubKeys(key).empty()) return true;  // a key with sub-keys stays
    if (IsUrlProtocolKey(key) && SharedNameHeld(*env.machine, kUrlProtocol)) return true;  // another product's too
    if (env.machine->DeleteKey(parent, sub)) return true;
    error = "cannot delete the registry key " + key;
    return false;
}

bool ActionComponent::Undo(const UndoEnvironment& env, std::string& error) const
{
    if (!env.machine) return true;
    RegistryStore& machine = *env.machine;
    const std::string key = std::string(kCommonKey) + "\\" + name;
    if (!machine.CreateKey(key)) {
        error = "cannot open the shared-component record " + key;
        return false;
    }
    const uint32_t reference = machine.GetDword(key, kReferenceValue).value_or(0);
    if (reference >= 2) return machine.SetDword(key, kReferenceValue, reference - 1);
    // The links' record stays until their handler's undo gives back the one it keeps; a shared name
    // another product's key notes stays that product's, its count let go for a moment (its upgrade
    // under way, or dead there).
    if (name == kUrlProtocol || SharedNameNotedByAnother(machine, name, env.product))
        return machine.SetDword(key, kReferenceValue, 0);
    if (comPlus)
        RemoveComPlusComponent(machine, file);
    else if (unregister)
        executable ? UnregisterExeServer(machine, file) : (UnregisterDll(machine, file), true);
    if (!machine.DeleteKey(kCommonKey, name)) {
        error = "cannot delete the shared-component record " + key;
        return false;
    }
    return true;
}

}  // namespace iInstallStruct

using namespace iInstallStruct;

namespace {

std::unique_ptr<Action> Create(const std::string& name)
{
    if (name == "ActionFile") return std::make_unique<ActionFile>();
    if (name == "ActionBackup") return std::make_unique<ActionBackup>();
    if (name == "ActionRegistryValue") return std::make_unique<ActionRegistryValue>();
    if (name == "ActionMimeDefault") return std::make_unique<ActionMimeDefault>();
    if (name == "ActionDirectory") return std::make_unique<ActionDirectory>();
    if (name == "ActionComponent") return std::make_unique<ActionComponent>();
    if (name == "ActionRegister") return std::make_unique<ActionRegister>();
    if (name == "ActionRun") return std::make_unique<ActionRun>();
    return nullptr;
}

constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigClassTag = 0x7FFF;
constexpr uint32_t kBigClassFlag = 0x80000000;
constexpr uint16_t kSchema = 1;
constexpr uint16_t kBigCount = 0xFFFF;
constexpr off_t kWideCountBytes = 6;
constexpr size_t kMaxJournalBytes = 64u * 1024 * 1024;

bool OwnedPrivately(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// One action with its class tag; classes and next are the archive's running indexes. True when the
// action's class was new to the archive.
bool Encode(ArchiveWriter& out, std::map<std::string, uint32_t>& classes, uint32_t& next, const Action& action)
{
    const std::string name = action.ClassName();
    const auto known = classes.find(name);
    const bool added = known == classes.end();
    if (added) {
        out.Word(kNewClassTag);
        out.Word(kSchema);
        out.Word(static_cast<uint16_t>(name.size()));
        out.Raw(name);
        classes[name] = next++;
    } else if (known->second < kBigClassTag) {
        out.Word(static_cast<uint16_t>(kClassTag | known->second));
    } else {
        out.Word(kBigClassTag);
        out.Dword(kBigClassFlag | known->second);
    }
    ++next;  // every object written takes an index too
    action.Serialize(out);
    return added;
}

bool WriteAt(int fd, const std::string& bytes, off_t at)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string WideCount(uint32_t count)
{
    ArchiveWriter out;
    out.Word(kBigCount);
    out.Dword(count);
    return std::move(out.Bytes());
}

}  // namespace

std::string InstallJournal::Serialize() const
{
    ArchiveWriter out;
    if (actions_.size() < kBigCount) {
        out.Word(static_cast<uint16_t>(actions_.size()));
    } else {
        out.Word(kBigCount);
        out.Dword(static_cast<uint32_t>(actions_.size()));
    }
    std::map<std::string, uint32_t> classes;
    uint32_t next = 1;
    for (const auto& action : actions_) Encode(out, classes, next, *action);
    return std::move(out.Bytes());
}

bool InstallJournal::Deserialize(const std::string& bytes, std::string& error)
{
    actions_.clear();
    ArchiveReader in(bytes);
    try {
        uint32_t count = in.Word();
        if (count == kBigCount) count = in.Dword();
        if (count > kMaxActions) throw ArchiveReader::Damaged{"it claims " + std::to_string(count) + " actions"};
        std::map<uint32_t, std::string> classes;
        uint32_t next = 1;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t tag = in.Word();
            std::string name;
            if (tag == kNewClassTag) {
                if (in.Word() != kSchema) throw ArchiveReader::Damaged{"an unknown schema"};
                const uint16_t length = in.Word();
                if (length > kMaxClassName) throw ArchiveReader::Damaged{"a class name that is too long"};
                name = in.Raw(length);
                classes[next++] = name;
            } else {
                uint32_t index = 0;
                if (tag == kBigClassTag)
                    index = in.Dword() & ~kBigClassFlag;
                else if (tag & kClassTag)
                    index = tag & ~kClassTag;
                const auto known = classes.find(index);
                if (known == classes.end()) throw ArchiveReader::Damaged{"an unknown class reference"};
                name = known->second;
            }
            ++next;
            std::unique_ptr<Action> action = Create(name);
            if (!action) throw ArchiveReader::Damaged{"the unknown class " + name};
            action->Deserialize(in);
            actions_.push_back(std::move(action));
        }
    } catch (const ArchiveReader::Damaged& damaged) {
        error = "the journal is damaged: " + damaged.what;
        return false;
    }
    return true;
}

bool InstallJournal::Load(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    struct stat folder {};
    const std::string dir = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OwnedPrivately(st) &&
                         ::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0 && OwnedPrivately(folder);
    std::string bytes;
    if (trusted && static_cast<size_t>(st.st_size) <= kMaxJournalBytes) {
        bytes.resize(static_cast<size_t>(st.st_size));
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        if (got != static_cast<ssize_t>(bytes.size())) bytes.clear();
    }
    ::close(fd);
    if (!trusted) {
        error = path + " or its folder can be written by someone else: it is not used";
        return false;
    }
    if (bytes.size() != static_cast<size_t>(st.st_size) || bytes.empty()) {
        error = "cannot read " + path;
        return false;
    }
    return Deserialize(bytes, error);
}

bool InstallJournal::Save(const std::string& path, std::string& error) const
{
    const size_t slash = path.rfind('/');
    if (platform::replace_file(path, Serialize(), 0600) && SyncFolder(slash == std::string::npos ? "" : path.substr(0, slash)))
        return true;
    error = "cannot write " + path;
    return false;
}

bool InstallJournal::LockFile(const std::string& path, int flags, std::string& error)
{
    CloseFile();
    fd_ = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error = path + " is in use by another installer";
        CloseFile();
        return false;
    }
    return true;
}

std::string InstallJournal::EncodeForFile()
{
    fileClasses_.clear();
    fileNext_ = 1;
    fileMarks_.clear();
    ArchiveWriter out;
    out.Raw(WideCount(static_cast<uint32_t>(actions_.size())));
    for (const auto& action : actions_) {
        const bool added = Encode(out, fileClasses_, fileNext_, *action);
        fileMarks_.push_back({static_cast<off_t>(out.Bytes().size()), fileNext_, added ? action->ClassName() : ""});
    }
    return std::move(out.Bytes());
}

bool InstallJournal::OpenFile(const std::string& path, std::string& error)
{
    if (!LockFile(path, O_WRONLY | O_CREAT, error)) return false;
    if (::ftruncate(fd_, 0) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        CloseFile();
        return false;
    }
    fileFailed_ = false;
    const std::string bytes = EncodeForFile();
    const size_t slash = path.rfind('/');
    if (!WriteAt(fd_, bytes, 0) || ::fdatasync(fd_) != 0 || !SyncFolder(slash == std::string::npos ? "" : path.substr(0, slash))) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        CloseFile();
        return false;
    }
    fileEnd_ = static_cast<off_t>(bytes.size());
    filePath_ = path;
    return true;
}

bool InstallJournal::Reopen(const std::string& path, std::string& error)
{
    if (!LockFile(path, O_RDWR, error)) return false;
    const std::string bytes = EncodeForFile();
    std::string held(bytes.size(), '\0');
    if (::pread(fd_, held.data(), held.size(), 0) != static_cast<ssize_t>(held.size()) || held != bytes) {
        error = path + " does not hold what was read from it";
        CloseFile();
        return false;
    }
    fileFailed_ = false;
    fileEnd_ = static_cast<off_t>(bytes.size());
    filePath_ = path;
    return true;
}

void InstallJournal::RewriteInPlace(size_t index)
{
    if (fd_ < 0 || index >= fileMarks_.size()) return;
    ArchiveWriter out;
    actions_[index]->Serialize(out);
    WriteAt(fd_, out.Bytes(), fileMarks_[index].end - static_cast<off_t>(out.Bytes().size()));
}

bool InstallJournal::Truncate(size_t count)
{
    if (count >= actions_.size()) return true;
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(count), actions_.end());
    if (fd_ < 0) return true;
    if (fileFailed_ || count > fileMarks_.size()) return false;
    const off_t end = count ? fileMarks_[count - 1].end : kWideCountBytes;
    // The count first: a file cut short at any moment still names only whole actions.
    const bool written = WriteAt(fd_, WideCount(static_cast<uint32_t>(count)), 0) && ::fdatasync(fd_) == 0 &&
                         ::ftruncate(fd_, end) == 0;
    for (size_t i = count; i < fileMarks_.size(); ++i)
        if (!fileMarks_[i].newClass.empty()) fileClasses_.erase(fileMarks_[i].newClass);
    fileNext_ = count ? fileMarks_[count - 1].next : 1;
    fileMarks_.resize(count);
    fileEnd_ = end;
    fileFailed_ = !written;
    return written;
}

void InstallJournal::CloseFile()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    filePath_.clear();
    fileMarks_.clear();
}

bool InstallJournal::Append(std::unique_ptr<Action> action)
{
    const bool written = fd_ < 0 || WriteThrough(*action);
    actions_.push_back(std::move(action));
    return written;
}

// The action goes after the last one and is synced before the count names it: a file cut short by a
// crash holds every action its count names.
bool InstallJournal::WriteThrough(const Action& action)
{
    ArchiveWriter out;
    const bool added = Encode(out, fileClasses_, fileNext_, action);
    const bool written = !fileFailed_ && WriteAt(fd_, out.Bytes(), fileEnd_) && ::fdatasync(fd_) == 0 &&
                         WriteAt(fd_, WideCount(static_cast<uint32_t>(actions_.size() + 1)), 0) && ::fdatasync(fd_) == 0;
    if (!written) {
        fileFailed_ = true;
        return false;
    }
    fileEnd_ += static_cast<off_t>(out.Bytes().size());
    fileMarks_.push_back({fileEnd_, fileNext_, added ? action.ClassName() : ""});
    return true;
}

std::vector<std::string> InstallJournal::UndoAll(const UndoEnvironment& env) const
{
    std::vector<std::string> failures;
    std::set<std::string> valuesTakenBack;
    UndoEnvironment walk = env;
    if (!walk.valuesTakenBack) walk.valuesTakenBack = &valuesTakenBack;
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
        std::string error;
        if (!(*it)->Undo(walk, error)) failures.push_back(error);
    }
    return failures;
}
