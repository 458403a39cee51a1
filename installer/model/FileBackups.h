#pragma once
// Files that an install replaces or changes are set aside first, and files it creates are noted, each in
// the install's journal before the change: a rolled-back install (in this run or a later one, after a
// crash) puts them back and the earlier installation still works; a finished install drops the copies.
// The registry file is shared with everyone else: of it, each value is noted as it changes, so that an
// undo takes back only the install's own changes.

#include "installer/model/FolderSteps.h"
#include "installer/model/RegistryStore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class InstallJournal;

class FileBackups : public RegistryRecorder {
public:
    // The journal the backups are written to; without one nothing is set aside or noted. Each note of a
    // registry value gets status (an undo's notes are marked as such).
    void Attach(InstallJournal* journal, uint32_t status = 0);
    // Moves an existing file at path aside, or notes that the install creates it. False, with errno,
    // when it exists and cannot be moved, or when the journal cannot take the note.
    bool Keep(const std::string& path);
    // The same for a file that is changed where it stands: it stays, and a copy of it is kept. It must
    // be written by replacing it (a new file renamed over it), never in place.
    bool KeepCopy(const std::string& path);
    // Sets aside what stands at path (Keep), then writes text there through a temporary file that the
    // journal knows too, so that a crash part-way leaves nothing behind. New files get mode.
    bool Write(const std::string& path, const std::string& text, mode_t mode);
    // Writes text over path as Write does, but keeps no copy of it: the caller has journaled how to
    // take back its own change of the file. A link at path stays, and the file it names is written.
    bool Overwrite(const std::string& path, const std::string& text, mode_t mode);
    // Deletes the copies the journal's backups name: the install stands.
    static void Discard(const InstallJournal& journal);

    // A value of the registry file is about to change: noted in the journal first, with what it held
    // before this install first changed it; the note of its earlier change is superseded.
    bool WillChange(const std::string& key, const std::string& name, const std::optional<std::string>& before,
                    const std::optional<std::string>& after) override;
    // The notes of the change under way share a token, saved as the run's stamp with the change.
    std::optional<Stamp> StampOfChanges() const override;
    // The notes since the last call are marked made.
    void Changed(bool made) override;

private:
    struct NotedValue {
        std::optional<std::string> origin;
        size_t last = 0;  // its newest note in the journal
    };

    bool SetAside(const std::string& path, bool move);
    // Writes text to a temporary file beside file and renames it over file.
    bool Replace(const std::string& file, const std::string& text, mode_t mode);
    void Mark(size_t note, uint32_t status);

    InstallJournal* journal_ = nullptr;
    uint32_t noteStatus_ = 0;
    std::string run_;    // the name of the journal's run stamp
    std::string token_;  // of the change under way
    std::set<std::string> kept_;  // the earliest copy is the one to restore
    std::map<std::string, NotedValue> values_;  // each registry value changed, by key and name
    std::vector<size_t> told_;                 // notes of the change under way
};
