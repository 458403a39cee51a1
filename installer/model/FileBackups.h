#pragma once
// Files that an install replaces or changes are set aside first, and files it creates are noted, each in
// the install's journal before the change: a rolled-back install (in this run or a later one, after a
// crash) puts them back and the earlier installation still works; a finished install drops the copies.

#include <set>
#include <string>
#include <sys/types.h>

class InstallJournal;

class FileBackups {
public:
    // The journal the backups are written to; without one nothing is set aside.
    void Attach(InstallJournal* journal) { journal_ = journal; }
    // Moves an existing file at path aside, or notes that the install creates it. False, with errno,
    // when it exists and cannot be moved, or when the journal cannot take the note.
    bool Keep(const std::string& path);
    // The same for a file that is changed where it stands: it stays, and a copy of it is kept. It must
    // be written by replacing it (a new file renamed over it), never in place.
    bool KeepCopy(const std::string& path);
    // Sets aside what stands at path (Keep), then writes text there through a temporary file that the
    // journal knows too, so that a crash part-way leaves nothing behind. New files get mode.
    bool Write(const std::string& path, const std::string& text, mode_t mode);
    // Deletes the copies the journal's backups name: the install stands.
    static void Discard(const InstallJournal& journal);

private:
    bool SetAside(const std::string& path, bool move);

    InstallJournal* journal_ = nullptr;
    std::set<std::string> kept_;  // the earliest copy is the one to restore
};
