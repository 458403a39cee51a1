/*
 * Makes changes to files and registry values reversible by noting them in the attached journal
 * before they happen. Write and Overwrite both end in Replace, which swaps in a finished temporary
 * file. Registry changes come in batches: WillChange for each value, StampOfChanges while the
 * batch is open, then Changed to close it, with told_ carrying the batch's note indexes between
 * those calls.
 */
#include "installer/model/FileBackups.h"

#include "installer/model/InstallJournal.h"
#include "installer/model/RunStamps.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kSuffix = ".orvantel-old";
constexpr const char* kNewSuffix = ".orvantel-new";
}

void FileBackups::Attach(InstallJournal* journal, uint32_t status)
{
    journal_ = journal;
    noteStatus_ = status;
    run_ = journal ? RunStampName(journal->FilePath()) : std::string();
    // These hold indexes into the former journal's actions, which would point at the wrong notes
    // in another one.
    values_.clear();
    told_.clear();
}

bool FileBackups::Keep(const std::string& path) { return SetAside(path, true); }
bool FileBackups::KeepCopy(const std::string& path) { return SetAside(path, false); }

bool FileBackups::SetAside(const std::string& path, bool move)
{
    if (!journal_ || kept_.count(path)) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // An empty copy means nothing stood here, so the undo deletes the file instead of
        // restoring one.
        if (!journal_->Add<iInstallStruct::ActionBackup>(path, "")) return errno = EIO, false;
        kept_.insert(path);
        return true;
    }
    if (S_ISDIR(st.st_mode)) return true;
    std::string copy = path + kSuffix;
    // With ".orvantel-old" taken, the next names tried end in ".orvantel-old1", then
    // ".orvantel-old2", so an earlier copy is not overwritten.
    for (int n = 1; ::lstat(copy.c_str(), &st) == 0; ++n) copy = path + kSuffix + std::to_string(n);
    // Noted first: a crash between the two leaves no copy, and the undo finds the file where it was.
    if (!journal_->Add<iInstallStruct::ActionBackup>(path, copy)) return errno = EIO, false;
    if (move ? std::rename(path.c_str(), copy.c_str()) != 0 : ::link(path.c_str(), copy.c_str()) != 0) {
        std::string text;
        // A file system without hard links gets a copy of the bytes.
        if (move || platform::read_file(path, text) != 0 || !platform::replace_file(copy, text, st.st_mode & 07777))
            return false;
    }
    kept_.insert(path);
    return true;
}

bool FileBackups::Write(const std::string& path, const std::string& text, mode_t mode)
{
    // The kept copy may be a hard link sharing the file's data, so only a rename over path leaves
    // the old bytes intact.
    return KeepCopy(path) && Replace(path, text, mode);
}

bool FileBackups::Overwrite(const std::string& path, const std::string& text, mode_t mode)
{
    return Replace(LinkedFile(path), text, mode);
}

bool FileBackups::Replace(const std::string& file, const std::string& text, mode_t mode)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;  // it keeps its permission bits
    const std::string temp = file + kNewSuffix;  // in the file's own folder, for the rename
    // Noting the temporary file lets the undo delete one that a crash left behind.
    if (!Keep(temp)) return false;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The umask may have narrowed the mode given to open, hence fchmod. Syncing before the rename
    // keeps the final name from pointing at unwritten data after a crash.
    const bool written = done == text.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || std::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void FileBackups::Discard(const InstallJournal& journal)
{
    for (const auto& action : journal.Actions())
        if (const auto* backup = dynamic_cast<const iInstallStruct::ActionBackup*>(action.get()); backup && !backup->copy.empty())
            ::unlink(backup->copy.c_str());
}

bool FileBackups::WillChange(const std::string& key, const std::string& name, const std::optional<std::string>& before,
                             const std::optional<std::string>& after)
{
    if (!journal_) return true;
    // emplace leaves an existing entry alone, so origin stays what the first change found. For "1"
    // to "2" to "3", the second note has origin "1", before "2" and after "3".
    const auto [value, first] = values_.emplace(key + "\n" + name, NotedValue{before});
    if (told_.empty()) token_ = NewStampToken();
    auto note = std::make_unique<iInstallStruct::ActionRegistryValue>(key, name, value->second.origin, before, after);
    note->status = noteStatus_;
    note->stamp = token_;
    if (!journal_->Append(std::move(note))) return false;
    // Only once the newer note is appended, since the undo skips superseded notes and the value
    // needs one that still counts.
    if (!first) Mark(value->second.last, iInstallStruct::ActionRegistryValue::kSuperseded);
    value->second.last = journal_->Actions().size() - 1;
    told_.push_back(value->second.last);
    return true;
}

std::optional<RegistryRecorder::Stamp> FileBackups::StampOfChanges() const
{
    if (!journal_ || told_.empty() || run_.empty()) return std::nullopt;
    return Stamp{kRunStampsKey, run_, token_};
}

void FileBackups::Changed(bool made)
{
    // When the change was not made the notes stay unmarked, but the batch ends either way and the
    // next WillChange draws a new token.
    if (made)
        for (const size_t note : told_) Mark(note, iInstallStruct::ActionRegistryValue::kMade);
    told_.clear();
}

void FileBackups::Mark(size_t note, uint32_t status)
{
    if (!journal_ || note >= journal_->Actions().size()) return;
    if (auto* value = dynamic_cast<iInstallStruct::ActionRegistryValue*>(journal_->Actions()[note].get())) {
        value->status |= status;
        // The status is stored in a fixed-width field, so the record keeps its length and can be
        // overwritten where it lies.
        journal_->RewriteInPlace(note);
    }
}
