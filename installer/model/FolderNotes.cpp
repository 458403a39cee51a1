#include "installer/model/FolderNotes.h"

#include "installer/model/FolderSteps.h"
#include "installer/model/PathNames.h"
#include "installer/model/SetupLock.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// A left folder's note is a sub-key that names the folder byte for byte: every byte but letters, digits
// and "-._~" as %XX, the key separator '\\' and '/' included. Earlier installers named the path as it
// is: their notes begin with '/', which a note of this one never does.
struct FolderNote {
    std::string sub;
    std::string folder;
};

std::string NoteName(const std::string& folder)
{
    return QByteArray::fromStdString(folder).toPercentEncoding().toStdString();
}

// Deepest first.
std::vector<FolderNote> FolderNotes(const RegistryStore& machine)
{
    std::vector<FolderNote> notes;
    for (const std::string& sub : machine.SubKeys(kLeftFoldersKey)) {
        const bool plain = !sub.empty() && sub.front() == '/';
        notes.push_back({sub, plain ? sub : QByteArray::fromPercentEncoding(QByteArray::fromStdString(sub)).toStdString()});
    }
    const auto deepestFirst = [](const FolderNote& a, const FolderNote& b) { return a.folder.size() > b.folder.size(); };
    std::stable_sort(notes.begin(), notes.end(), deepestFirst);
    return notes;
}

}  // namespace

std::vector<std::string> LeftFolders(const RegistryStore& machine)
{
    std::vector<std::string> folders;
    for (const FolderNote& note : FolderNotes(machine)) folders.push_back(note.folder);
    return folders;
}

void RemoveEmptyLeftFolders(RegistryStore& machine)
{
    for (const FolderNote& note : FolderNotes(machine))
        if (::rmdir(note.folder.c_str()) == 0 || errno == ENOENT || SetupLock::LeaveToLock(note.folder))
            machine.DeleteKey(kLeftFoldersKey, note.sub);
}

namespace {

// The registry file's own folder on its way out with the file.
constexpr const char* kRegistryFolderGoing = ".orvantel-registry-gone";

// The registry file's folder renamed to go (see ForgetLeftFoldersOfNoOne) goes with the file in it.
void RemoveGoingRegistryFolder(const RegistryStore& machine)
{
    const std::string going = FolderOf(machine.File()) + kRegistryFolderGoing;
    const std::string file = machine.File();
    ::unlink((going + file.substr(file.rfind('/'))).c_str());
    ::rmdir(going.c_str());
}

}  // namespace

void ForgetLeftFoldersOfNoOne(RegistryStore& machine, bool runsWait, const std::string& still)
{
    RemoveGoingRegistryFolder(machine);  // of a run killed on its way below
    std::vector<FolderNote> notes = FolderNotes(machine);
    // A registry file that holds nothing but these notes, and no dead run that may keep the folders: no
    // product is left to empty them. Each note goes once its folder is tried, so that a run killed on the
    // way leaves the rest noted for the next setup; the registry file goes with the last note.
    if (runsWait || notes.empty() || !machine.HoldsOnly(kLeftFoldersKey)) return;
    const auto isKept = [&](const FolderNote& note) { return !still.empty() && IsPathUnder(still, note.folder); };
    const bool keeping = std::any_of(notes.begin(), notes.end(), isKept);
    notes.erase(std::remove_if(notes.begin(), notes.end(), isKept), notes.end());
    const std::string file = machine.File();
    const std::string own = FolderOf(file);
    std::vector<std::string> above;  // the folders that hold the registry file's own
    const FolderNote* ownNote = nullptr;
    for (const FolderNote& note : notes) {
        if (note.folder == own) {
            ownNote = &note;
            continue;
        }
        if (IsPathUnder(file, note.folder))
            above.push_back(note.folder);
        else if (::rmdir(note.folder.c_str()) != 0)
            SetupLock::LeaveToLock(note.folder);
        machine.DeleteKey(kLeftFoldersKey, note.sub);
    }
    // The file's own folder and the file (with that note in it) go in one step, under a name the next
    // setup finishes: a folder that outlived its note would be left to no one.
    if (!keeping && ownNote) {
        if (HoldsOnly(own, file.substr(file.rfind('/') + 1)) && RenameNoReplace(own, own + kRegistryFolderGoing) == 0)
            RemoveGoingRegistryFolder(machine);
        else
            machine.DeleteKey(kLeftFoldersKey, ownNote->sub);
    }
    for (const std::string& folder : above)
        if (::rmdir(folder.c_str()) != 0) SetupLock::LeaveToLock(folder);
}

void LeaveFolder(RegistryStore& machine, const std::string& path)
{
    // A registry file that went with its folders comes back with the note, and its folders with it: they
    // are noted in the same write, so that the setup that empties the file takes them too.
    std::vector<std::string> notes{std::string(kLeftFoldersKey) + "\\" + NoteName(path)};
    for (std::string level = FolderOf(machine.File()); !level.empty() && !PathExists(level); level = FolderOf(level))
        notes.push_back(std::string(kLeftFoldersKey) + "\\" + NoteName(level));
    machine.CreateKeys(notes);
}
