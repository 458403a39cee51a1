/*
 * Plays install, uninstall, kill and user steps against a root folder on the disk and checks after
 * each step that the root holds what the reference model says. Play runs a setup in a forked child
 * through InChild, which takes the setup lock and arms the stop; the parent then reads from the
 * files left behind what became of the run and tells the model. Check compares the tree, the
 * registry file and the links' line with the model, and forgives certain leftovers only right
 * after a killed run. A step that does not apply is skipped, and an empty string means no fault.
 */
#include "sequence_player.h"

#include "change_points.h"

#include "installer/model/FolderNotes.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/LinkRuns.h"
#include "installer/model/MimeApps.h"
#include "installer/model/SetupLock.h"
#include "installer/model/SystemOperations.h"

#include <set>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installer_test;

namespace sequences {
namespace {

constexpr const char* kLinks = "x-scheme-handler/ipcccall";
constexpr const char* kOurs = "orvantel-ipcccall.desktop";
constexpr const char* kOtherLines = "[Default Applications]\ntext/html=browser.desktop\n";
constexpr int kWaitMs = 120000;  // a child that says nothing for this long is stuck

constexpr const char* kHive = "registry/HKEY_LOCAL_MACHINE.ini";
constexpr const char* kHiveGoing = "registry.orvantel-registry-gone";  // the registry folder on its way out

std::string Target(const std::string& root, const std::string& product) { return root + "/opt/" + product; }

// Whether what is left of the registry is only the notes of folders left to no one: a registry file of
// nothing else, or the registry folder on its way out.
bool HoldsOnlyFolderNotes(const std::string& root)
{
    // The folder on its way out is enough by itself; what it still holds is not read.
    if (fs::exists(root + "/" + kHiveGoing)) return true;
    if (!fs::exists(root + "/" + kHive)) return false;
    std::istringstream hive(ReadAll(root + "/" + kHive));
    for (std::string line; std::getline(hive, line);)
        if (!line.empty() && line != "[SOFTWARE]" && line.rfind("orvantel\\folders\\", 0) != 0) return false;
    return true;
}

// Whether the file is what a registry writer killed at work leaves, which the next setup's start takes
// away: its lock, the mark of taking a dead writer's lock away, its temporary file, or a file it emptied.
bool LeftByAKilledWriter(const std::string& path, const std::string& content)
{
    const std::string folder = "registry/";
    const size_t ini = path.rfind(".ini");
    // Only files directly in the registry folder qualify: a further slash after "registry/" rules
    // the path out, and so does a name without .ini.
    if (path.rfind(folder, 0) != 0 || ini == std::string::npos || path.find('/', folder.size()) != std::string::npos)
        return false;
    const std::string tail = path.substr(ini + 4);
    constexpr size_t kTemporaryTail = 7;  // ".XXXXXX"
    // For registry/HKEY_LOCAL_MACHINE.ini.lock the tail is ".lock" and the file passes. A tail of
    // a dot and six more characters is a temporary file; an empty tail is the registry file
    // itself, which passes only when it is empty.
    return tail == ".lock" || tail == ".lock.rmlock" || (tail.size() == kTemporaryTail && tail[0] == '.') ||
           (tail.empty() && content.empty());
}

// Whether the tree's path is left to the next setup by a killed one: a registry file of the notes of
// folders left to no one (where notesLeft), a killed writer's leftovers, or a folder of nothing else.
bool LeftToTheNextSetup(const std::map<std::string, std::string>& tree, const std::string& path, bool notesLeft)
{
    const auto leftFile = [&](const std::string& file) {
        const bool notes = file == kHive || file.rfind(std::string(kHiveGoing) + "/", 0) == 0;
        return (notesLeft && notes) || LeftByAKilledWriter(file, tree.at(file));
    };
    if (tree.at(path) != "<dir>") return leftFile(path);
    // The map is sorted, so all paths below the folder stand together from lower_bound on. The
    // slash at the end keeps registry.orvantel-registry-gone from being taken for something inside
    // registry. Folders inside are passed over, since their files come up in the same walk; an
    // empty folder passes.
    const std::string below = path + "/";
    for (auto inside = tree.lower_bound(below); inside != tree.end() && inside->first.rfind(below, 0) == 0; ++inside)
        if (inside->second != "<dir>" && !leftFile(inside->first)) return false;
    return true;
}

// A name of the script (a launcher's, a service's) made the product's own.
void MakeOwn(std::string& script, const std::string& name, const std::string& product)
{
    // The suffix goes in before the closing quote: for product Second, "Client" becomes
    // "Client-Second". The quotes in the search keep longer names that merely contain this one
    // untouched.
    for (size_t at = 0; (at = script.find("\"" + name + "\"", at)) != std::string::npos; at += name.size())
        script.insert(at + 1 + name.size(), "-" + product);
}

// The version's name in the product's script.
std::string VersionName(int version) { return std::to_string(version) + ".V1.0.0"; }

// Launchers and a service of names of the product's own, or of the first product's; no component.
std::vector<ZipEntry> PayloadOf(const std::string& product, const std::string& namesOf, int version)
{
    std::vector<ZipEntry> payload = Payload(VersionName(version), "", product);
    std::string& script = payload.front().data;
    const size_t component = script.find("<Component ");
    // Takes out the first Component tag up to and including its "/>", hence the 2. The script must
    // be the payload's first entry and must hold such a tag: erase throws when the start is npos.
    script.erase(component, script.find("/>", component) + 2 - component);
    for (const std::string own : {"Client", "orvantel-test"}) MakeOwn(script, own, namesOf);
    return payload;
}

// The product's files: its folder's, and its launchers and unit (of the names of namesOf).
std::vector<std::string> OwnFiles(const std::string& root, const std::string& product, const std::string& namesOf)
{
    // The order matters: the two files of the product's folder come first. Holders drops those two
    // and Check cuts the list down to them, so a new file of the folder means changing both.
    return {Target(root, product) + "/a.txt", Target(root, product) + "/bin/x/run",
            root + "/applications/Orvantel/Client-" + namesOf + ".desktop", root + "/Desktop/Client-" + namesOf + ".desktop",
            root + "/units/orvantel-test-" + namesOf + ".service"};
}

// The journal as a newer installer writes it: one more action, of a class this one does not know.
std::string NewerJournal(const std::string& bytes)
{
    // Goes through unsigned char so that a byte such as 0xFF is not widened to a negative number.
    // The caller must pass at least two bytes.
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
    const bool wide = byte(0) == 0xFF && byte(1) == 0xFF;
    // The count stands low byte first, in two bytes, or in four after FF FF. Bytes 2C 01 give 0x2C
    // + 0x100 = 300.
    const uint32_t count = wide ? byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24 : byte(0) | byte(1) << 8;
    std::string newer;
    // The raised count is written in the four-byte form whatever form was read: 300 becomes FF FF
    // 2D 01 00 00. The old bytes then follow from offset 2 or 6, just after the old count.
    for (int shift = 0; shift < 32; shift += 8) newer.push_back(static_cast<char>((count + 1) >> shift));
    const std::string name = "ActionOfANewerSetup";
    return std::string("\xFF\xFF", 2) + newer + bytes.substr(wide ? 6 : 2) + std::string("\xFF\xFF\x01\x00", 4) +
           static_cast<char>(name.size()) + '\0' + name;
}

// Answers the installer without a user: errors are aborted, and their texts are gathered in the
// report that InChild carries back to the parent.
class Notify : public IProcessNotify {
public:
    Notify(iInstallStruct::Model& model, std::string& report, bool dieAtTheEnd)
        : model_(model), report_(report), dieAtTheEnd_(dieAtTheEnd)
    {
    }
    void BeginProgress(int) override {}
    void EndInstall(bool success) override
    {
        // Leaves before EndInstallJournal is called, so all the install's changes are made but its
        // journal is not ended. A failed install does not die here and is ended as usual.
        if (dieAtTheEnd_ && success) ::_exit(change_points::kKilled);
        for (const std::string& problem : EndInstallJournal(model_, success)) report_ += problem + "\n";
    }
    void StepProgress(int) override {}
    int ReportError(const std::string& text, bool) override
    {
        report_ += text + "\n";
        return kAbort;
    }
    void SetStatusText(const std::string&) override {}
    void SetDescriptionText(const std::string&) override {}
    void BeginFinishing() override {}
    bool IsCancelled() override { return false; }

private:
    iInstallStruct::Model& model_;
    std::string& report_;
    bool dieAtTheEnd_;
};

// What the refusal of a name another product holds says between the name and the product.
std::string ClashText()
{
    // A text such as "%s belongs to %s." would give " belongs to ". Play looks for this piece in
    // the report because it is the same whatever name and product were filled in.
    const std::string text = InstallerText("NameClashError");
    const size_t name = text.find("%s") + 2;
    return text.substr(name, text.find("%s", name) - name);
}

// Written in place with the time it was last written kept: no setup wrote it.
void WriteKeepingTime(const std::string& file, const std::string& bytes)
{
    // Read before the write, which would otherwise have replaced the times that are to be put
    // back.
    struct stat before {};
    ::stat(file.c_str(), &before);
    WriteAll(file, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Reads until the end of the pipe, which comes when the last write end is closed, so the caller
// must have closed its own first. The time limit starts anew with each piece read.
std::string ReadAllFrom(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, kWaitMs) <= 0) return text + "\n(the child said nothing for two minutes)";
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

// The files below a folder as a run found them, held open so that no file made later takes the number of
// one of them (which a file system may hand out again once a file is gone).
class FilesHeld {
public:
    explicit FilesHeld(const std::string& folder)
    {
        std::error_code none;
        // With an error code given, a folder that is not there yields an empty walk instead of a
        // throw. Nothing is held then, and MadeSince takes any file that exists for a new one.
        for (auto it = fs::recursive_directory_iterator(folder, none); it != fs::recursive_directory_iterator(); it.increment(none)) {
            // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from
            // waiting on a named pipe. Folders do open but are closed again, as only regular files
            // are held.
            const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                fds_.push_back(fd);
                held_.insert({st.st_dev, st.st_ino});
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~FilesHeld()
    {
        for (const int fd : fds_) ::close(fd);
    }
    // A copy would close the same descriptors a second time.
    FilesHeld(const FilesHeld&) = delete;
    FilesHeld& operator=(const FilesHeld&) = delete;

    // Whether path names a file made since, whatever it holds.
    bool MadeSince(const std::string& path) const
    {
        // Compares device and file number, not content. A file written over in place keeps its
        // number and is not new; one renamed into its place is new even with the same bytes. A
        // missing path gives false.
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && !held_.count({st.st_dev, st.st_ino});
    }

private:
    std::vector<int> fds_;
    std::set<std::pair<dev_t, ino_t>> held_;
};

namespace {

// Looks at the name itself, so a link that points nowhere still counts as there; fs::exists alone
// would follow it. A path that cannot be looked at counts as absent.
bool Exists(const std::string& path)
{
    std::error_code none;
    return fs::exists(fs::symlink_status(path, none));
}

// The last quoted string of the Exec line: Exec="/r/uninst" "/s/uninst.al" gives /s/uninst.al. The
// quotes are searched backwards from the line's end.
std::string ExecArgument(const std::string& launcher)
{
    const std::string text = ReadAll(launcher);
    const size_t exec = text.find("\nExec=");
    if (exec == std::string::npos) return {};
    const size_t end = text.find('\n', exec + 1);
    const size_t close = text.rfind('"', end);
    const size_t open = close == std::string::npos || close == 0 ? std::string::npos : text.rfind('"', close - 1);
    // The backward search can run past the start of the line into an earlier one; a quote found
    // there means the line has no quoted string of its own, and the answer is empty.
    return open == std::string::npos || open < exec ? std::string() : text.substr(open + 1, close - open - 1);
}

}  // namespace

// Makes a setup folder of version 1 and of version 2 for each product, so two products give four
// setups. count may be at most 3, the names there are.
Setups::Setups(int count, bool sameNames)
{
    const std::string all[] = {"Orvantel", "Second", "Third"};
    for (int i = 0; i < count; ++i) {
        names_.push_back(all[i]);
        // Only the second product borrows the first one's launcher and unit names; a third keeps
        // its own even with sameNames.
        const std::string namesOf = sameNames && i < 2 ? all[0] : all[i];
        namesOf_[all[i]] = namesOf;
        for (const int version : {1, 2}) MakeSetup(dir_, key_, PayloadOf(all[i], namesOf, version), SetupName(i, version));
    }
}

std::string Setups::SetupName(int product, int version) const
{
    return "setup-" + names_.at(static_cast<size_t>(product)) + "-" + std::to_string(version);
}

std::string Setups::FolderOf(int product, int version) const { return dir_ / SetupName(product, version); }

// The line a failed test shows for a step. Version 1 goes unsaid: a kill at change 5 reads
// "Orvantel's install is killed after change 5", or "Orvantel's install of version 2 is killed
// after change 5".
std::string Describe(const Step& step, const std::vector<std::string>& names)
{
    const std::string& product = names[static_cast<size_t>(step.product)];
    const std::string install = product + "'s install" + (step.version == 1 ? "" : " of version " + std::to_string(step.version));
    switch (step.kind) {
    case Step::kInstall: return install + " runs";
    case Step::kKillInstall: return install + " is killed after change " + std::to_string(step.at);
    case Step::kDieAtTheEnd: return install + " dies at its end";
    case Step::kKillUninstall: return product + "'s uninstall is killed after change " + std::to_string(step.at);
    case Step::kRecover: return product + "'s setup starts and is cancelled";
    case Step::kUninstall: return product + " is uninstalled from its menu entry";
    case Step::kChoose: return step.handler.empty() ? "the user removes the links' line" : "the user chooses " + step.handler;
    case Step::kUnreadable:
        return product + "'s journals become unreadable (" + (step.at ? "a newer installer's" : "their folder opened") + ")";
    case Step::kReadable: return product + "'s journals become readable";
    case Step::kSecondSession:
        return "a second session's setup while " + install + " holds the lock at change " + std::to_string(step.at);
    }
    return {};
}

Player::Player(const Setups& setups, const std::string& initialLine)
    : setups_(setups), root_(dir_ / "root"), initialList_(WithMimeDefault(kOtherLines, kLinks, initialLine)),
      model_(setups.Names(), initialLine)
{
    WriteAll(root_ + "/config/mimeapps.list", initialList_);
    // Taken after the list is written, so it holds the state from before any setup ran. Check
    // holds the root to it once nothing is installed.
    initialTree_ = Tree(root_);
}

Player::Changes Player::CountChanges(const Setups& setups)
{
    Player player(setups, "");
    const auto count = [&](const std::function<void(std::string&)>& run) {
        const Result result = player.InChild([&](std::string& report) {
            run(report);
            // The counter lives in the child's memory and is lost with it, so the number goes back
            // as the report's text and replaces what the run itself reported.
            report = std::to_string(change_points::Counted());
            return 0;
        }, Arm::kCount);
        return std::atoi(result.report.c_str());
    };
    Changes changes;
    changes.install = count([&](std::string& report) { player.Install(0, 1, report); });
    changes.uninstall = count([&](std::string& report) { player.Uninstall(0, report); });
    // Not kept: this install only puts version 1 back after the uninstall, so that the next run is
    // an upgrade from 1 to 2.
    count([&](std::string& report) { player.Install(0, 1, report); });
    changes.upgrade = count([&](std::string& report) { player.Install(0, 2, report); });
    return changes;
}

std::string Player::Journal(int product) const
{
    return root_ + "/state/Orvantel/" + setups_.Names()[static_cast<size_t>(product)] + "/uninst.al";
}

// Runs op in a forked child that holds the setup lock, and gives back its exit code and report.
// The installer's code runs in the child, so its in-memory state and a kill do not touch the test
// process. whilePaused is called here, in the parent, and is needed only with Arm::kPause.
Player::Result Player::InChild(const std::function<int(std::string&)>& op, Arm arm, int at,
                               const std::function<std::string()>& whilePaused)
{
    // report carries the child's text back, told its byte on reaching the change, and go the
    // parent's byte that lets it run on.
    int report[2];
    int told[2];
    int go[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return {false, -1, "no pipes"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::close(told[0]);
        ::close(go[1]);
        std::string text;
        // The exit code when the lock was not had; Install and the other runs use 0 to 2, so it
        // cannot be mistaken for theirs.
        int status = 3;
        SetupLock lock(SetupLock::PathFor(root_ + "/state/Orvantel"));
        if (!lock.Held()) {
            text = "the setup lock could not be had";
        } else {
            // Armed only after the lock is taken, so that changes made in taking it do not shift
            // the numbering: change n is the same whether CountChanges counted it or a step stops
            // at it.
            if (arm == Arm::kEnd) change_points::EndAt(at);
            if (arm == Arm::kPause) change_points::PauseAt(at, told[1], go[0]);
            if (arm == Arm::kCount) change_points::Count();
            status = op(text);
        }
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(status);
    }
    ::close(report[1]);
    ::close(told[1]);
    ::close(go[0]);
    // The child's ends of the pipes are closed in the parent by now. Otherwise the reads below
    // would never see the end of a pipe after the child has gone.
    Result result;
    if (arm == Arm::kPause) {
        pollfd paused{told[0], POLLIN, 0};
        char byte = 0;
        // A child that ends before the chosen change closes told without a byte; the read then
        // gives 0 and whilePaused is not called.
        if (::poll(&paused, 1, kWaitMs) > 0 && ::read(told[0], &byte, 1) == 1) {
            result.report = whilePaused();
            (void)!::write(go[1], &byte, 1);
        }
    }
    ::close(go[1]);
    ::close(told[0]);
    // go was closed first, so a child still waiting on it ends instead of hanging. The report is
    // read before waitpid because a child writing more than the pipe takes could not exit until
    // someone reads.
    result.report += ReadAllFrom(report[0]);
    ::close(report[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        result.status = -1;
        result.report += "\n(the child did not end by itself)";
        return result;
    }
    result.status = WEXITSTATUS(status);
    // Told by the exit code alone, so a run that dies in EndInstall counts as killed just as one
    // stopped at a change does.
    result.killed = result.status == change_points::kKilled;
    return result;
}

bool Player::LoadSetup(iInstallStruct::Model& model, int product, int version, std::string& report) const
{
    model.publicKey = setups_.PublicKey();
    if (!model.Load(setups_.FolderOf(product, version))) {
        report = "the setup cannot be read";
        return false;
    }
    // The same path as OwnFiles and Check use. Each product gets its own folder below opt, while
    // the menu folder set next is shared by all of them.
    model.product.macros.targetDir = Target(root_, setups_.Names()[static_cast<size_t>(product)]);
    model.product.macros.folder = "Orvantel";
    return true;
}

// Returns the child's exit code: 0 when the install went through, 1 when it did not, 2 when the
// setup could not be loaded.
int Player::Install(int product, int version, std::string& report, bool dieAtTheEnd)
{
    iInstallStruct::Model model(SystemFolders::Below(root_));
    if (!LoadSetup(model, product, version, report)) return 2;
    Notify notify(model, report, dieAtTheEnd);
    return RunInstall(model, notify) ? 0 : 1;
}

// Starts the setup without installing. Version 1 is loaded whatever version is installed.
int Player::Recover(int product, std::string& report)
{
    iInstallStruct::Model model(SystemFolders::Below(root_));
    if (!LoadSetup(model, product, 1, report)) return 2;
    return StartSetup(model).alone ? 0 : 1;
}

int Player::Uninstall(int product, std::string& report)
{
    // The menu entry's command: the uninstaller on the journal it names.
    std::string journal = Journal(product);
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(root_ + "/applications/Orvantel", none))
        if (ExecArgument(entry.path().string()) == journal) journal = ExecArgument(entry.path().string());
    ::setenv("ORVANTEL_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
    // The leading :: picks the installer's function over this member of the same name. The
    // environment variable set above stays in the child, as this runs only inside InChild.
    const Removal removal = ::Uninstall(journal);
    for (const std::string& failure : removal.failures) report += failure + "\n";
    return removal.failures.empty() ? 0 : 1;
}

bool Player::LeftoversOf(int product) const
{
    const std::string journal = Journal(product);
    for (const char* suffix : {".pending", ".done", ".removing"})
        if (Exists(journal + suffix)) return true;
    const std::string name = setups_.Names()[static_cast<size_t>(product)];
    std::error_code none;
    for (auto it = fs::recursive_directory_iterator(root_ + "/state", none); it != fs::recursive_directory_iterator();
         it.increment(none)) {
        const std::string file = it->path().filename().string();
        // The mark and the product's name must end the file name, with something before them:
        // path.xml.orvantel-new-Second is a leftover of Second, not of another product.
        for (const std::string standIn : {".orvantel-new-", ".orvantel-old-"})
            if (file.size() > standIn.size() + name.size() && file.find(standIn + name) == file.size() - standIn.size() - name.size())
                return true;
    }
    return false;
}

// A setup may finish the dead runs of other products as well as its own, so after a run the model
// is brought up to date for all of them: one marked dead with no leftovers is finished.
void Player::NoteFinishedDeadRuns()
{
    for (size_t product = 0; product < setups_.Names().size(); ++product)
        if (model_.Of(setups_.Names()[product]).dead != ReferenceModel::Dead::kNone && !LeftoversOf(static_cast<int>(product)))
            model_.Finished(setups_.Names()[product]);
}

void Player::AfterInstall(int product, int version, const Result& result, const FilesHeld& before)
{
    const std::string& name = setups_.Names()[static_cast<size_t>(product)];
    const std::string journal = Journal(product);
    // Comes before this run is recorded: Installed does not clear a dead mark, so an earlier dead
    // run of the same product has to be cleared here.
    NoteFinishedDeadRuns();
    const bool pending = Exists(journal + ".pending");
    // A killed install stood once it wrote its journal and let go of its running one: the journal (or the
    // finished journal, not yet taken away) is a file it made, whatever it holds: the same version
    // installed again writes the same bytes. A journal a dead run set aside and its undo at the setup's
    // start put back is one found before the run, and so is a finished journal an earlier dead run left.
    const bool wrote = before.MadeSince(journal) || before.MadeSince(journal + ".done");
    lastStood_ = !pending && (result.status == 0 || (result.killed && wrote));
    // If the install neither stood nor left anything behind, the model stays as it was: a refused
    // install, or one killed too early to leave a trace.
    if (lastStood_)
        model_.Installed(name, version);
    else if (result.killed && LeftoversOf(product))
        model_.DiedInstalling(name);
}

void Player::AfterUninstall(int product, const Result& result)
{
    const std::string& name = setups_.Names()[static_cast<size_t>(product)];
    NoteFinishedDeadRuns();
    if (Exists(Journal(product))) return;  // it had not begun: still installed
    // DiedRemoving also takes the product out as Removed does; the difference is the dead mark,
    // which keeps the links' line unknown until the removal is finished.
    if (result.killed && LeftoversOf(product))
        model_.DiedRemoving(name);
    else
        model_.Removed(name);
}

// Plays one step, tells the model its outcome and returns the faults found, or an empty string. A
// step that cannot apply returns empty early, without a check and with the flags of the last run
// kept.
std::string Player::Play(const Step& step)
{
    const int p = step.product;
    const std::string& name = setups_.Names()[static_cast<size_t>(p)];
    Result result;
    switch (step.kind) {
    case Step::kInstall:
    case Step::kKillInstall:
    case Step::kDieAtTheEnd:
    case Step::kSecondSession: {
        if (!Readable(p)) return {};
        // Taken before the child is forked and kept until AfterInstall has judged the journal, so
        // that the numbers of the files found before the run stay in use.
        const FilesHeld before(root_ + "/state");
        const bool dies = step.kind == Step::kDieAtTheEnd;
        const auto install = [&](std::string& report) { return Install(p, step.version, report, dies); };
        std::string held;
        const auto secondSetup = [&] {
            const SetupLock second(SetupLock::PathFor(root_ + "/state/Orvantel"));
            // Runs in the parent while the child is paused with the lock held, so a second lock
            // must find it busy. If the install ends before the chosen change this never runs, and
            // held stays empty.
            held = second.Busy() ? "" : "a second setup was not held off while " + name + "'s install ran\n";
            return std::string();
        };
        if (step.kind == Step::kKillInstall)
            result = InChild(install, Arm::kEnd, step.at);
        else if (step.kind == Step::kSecondSession)
            result = InChild(install, Arm::kPause, step.at, secondSetup);
        else
            result = InChild(install);
        if (!held.empty()) return held;
        // A failed install is accepted only where refusals are allowed and the report holds the
        // clash text. Its exit code is not 0, so AfterInstall records no install.
        const bool refused = refusalsAllowed_ && result.report.find(ClashText()) != std::string::npos;
        if (!result.killed && result.status != 0 && !refused) return name + "'s install failed:\n" + result.report;
        AfterInstall(p, step.version, result, before);
        break;
    }
    case Step::kKillUninstall:
    case Step::kUninstall: {
        const ReferenceModel::Product& product = model_.Of(name);
        // A removal that died can be taken up again by another uninstall, so it is let through
        // although the product no longer counts as installed.
        if (!Readable(p) || !(product.installed || product.dead == ReferenceModel::Dead::kRemoval)) return {};
        const auto uninstall = [&](std::string& report) { return Uninstall(p, report); };
        result = step.kind == Step::kUninstall ? InChild(uninstall) : InChild(uninstall, Arm::kEnd, step.at);
        if (!result.killed && result.status != 0) return name + "'s uninstall failed:\n" + result.report;
        AfterUninstall(p, result);
        break;
    }
    case Step::kRecover:
        if (!Readable(p)) return {};
        result = InChild([&](std::string& report) { return Recover(p, report); });
        if (result.status != 0) return name + "'s setup could not finish the dead runs:\n" + result.report;
        // The model is told that the readable dead runs are finished without a look at the disk:
        // leftovers of one then show up as faults in Check. For the unreadable ones the disk
        // decides, in the next call.
        model_.FinishReadableDeadRuns();
        NoteFinishedDeadRuns();
        break;
    case Step::kChoose: {
        const std::string list = root_ + "/config/mimeapps.list";
        const std::string text = Exists(list) ? ReadAll(list) : std::string();
        const std::string chosen = WithMimeDefault(text, kLinks, step.handler);
        // A list with nothing left in it is taken away rather than written empty.
        if (HoldsNothing(chosen))
            fs::remove(list);
        else
            WriteAll(list, chosen);
        model_.UserChose(step.handler);
        break;
    }
    case Step::kUnreadable:
    case Step::kReadable: {
        const std::string folder = FolderOf(Journal(p));
        const bool unreadable = step.kind == Step::kUnreadable;
        // Nothing to do when the product has no journal folder or is already in the wanted state.
        // Marking it unreadable twice would save the changed journal as if it were the real one.
        if (!fs::is_directory(folder) || model_.Of(name).unreadable == unreadable) return {};
        if (unreadable && step.at) {
            for (const char* suffix : {"", ".pending", ".done", ".removing"}) {
                const std::string file = Journal(p) + suffix;
                const std::string bytes = Exists(file) ? ReadAll(file) : std::string();
                // Shorter files do not even hold the count that NewerJournal raises.
                if (bytes.size() < 2) continue;
                // The real bytes are kept so that kReadable can put them back exactly.
                madeNewer_[file] = bytes;
                WriteKeepingTime(file, NewerJournal(bytes));
            }
        } else if (unreadable) {
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
        } else {
            // Both ways of making a journal unreadable are undone here, whichever was used. The
            // slash after the folder keeps the files of a product whose name merely starts the
            // same out of it.
            fs::permissions(folder, fs::perms::owner_all);
            for (const auto& [file, bytes] : madeNewer_)
                if (file.rfind(folder + "/", 0) == 0) WriteKeepingTime(file, bytes);
            for (auto it = madeNewer_.begin(); it != madeNewer_.end();)
                it = it->first.rfind(folder + "/", 0) == 0 ? madeNewer_.erase(it) : std::next(it);
        }
        model_.SetUnreadable(name, unreadable);
        break;
    }
    }
    if (result.status < 0) return "a setup did not end: " + result.report;
    const bool ranSetup = step.kind != Step::kChoose && step.kind != Step::kUnreadable && step.kind != Step::kReadable;
    // A step that runs no setup leaves both flags alone, since what the last killed run left is
    // still there. A setup that ends by itself clears them, and Check then forgives nothing.
    if (ranSetup) notesLeft_ = result.killed && HoldsOnlyFolderNotes(root_);
    if (ranSetup) lastKilled_ = result.killed;
    return Check();
}

// Makes every journal readable, finishes the dead runs, then uninstalls in an order drawn from
// random; a generator with the same seed gives the same order. Uninstalls of products not
// installed are skipped by Play.
std::string Player::End(std::mt19937& random)
{
    for (size_t p = 0; p < setups_.Names().size(); ++p)
        if (std::string fault = Play({Step::kReadable, static_cast<int>(p), 0, ""}); !fault.empty()) return fault;
    if (std::string fault = Play({Step::kRecover, 0, 0, ""}); !fault.empty()) return fault;
    std::vector<int> order(setups_.Names().size());
    for (size_t p = 0; p < order.size(); ++p) order[p] = static_cast<int>(p);
    std::shuffle(order.begin(), order.end(), random);
    for (const int p : order)
        if (std::string fault = Play({Step::kUninstall, p, 0, ""}); !fault.empty()) return fault;
    // Needed because a skipped step reports no fault: a product that was never uninstalled would
    // otherwise go unnoticed.
    if (model_.AnyInstalled() || model_.AnyDead()) return "the end left a product or a dead run in the model";
    return {};
}

// What each launcher's (the uninstall's menu entry's too) and unit's record must name: its installed holder,
// none, or unknown ("?") while a dead run of its names waits.
std::map<std::string, std::string> Holders(const ReferenceModel& model, const Setups& setups, const std::string& root)
{
    constexpr const char* kUnknown = "?";
    std::map<std::string, std::string> holders;
    for (const auto& [name, product] : model.Products()) {
        std::vector<std::string> files = OwnFiles(root, name, setups.NamesOf(name));
        // Drops the two files of the product's folder, which come first in OwnFiles; what remains
        // are the launchers and the unit.
        files.erase(files.begin(), files.begin() + 2);
        files.push_back(root + "/applications/Orvantel/Uninstall " + name + ".desktop");
        for (const std::string& file : files) {
            std::string& holder = holders[file];
            // Unknown wins in whatever order the products come: a dead one overwrites a holder
            // already entered, and an installed one does not replace the "?". This matters where
            // two products share names.
            if (product.dead != ReferenceModel::Dead::kNone)
                holder = kUnknown;
            else if (product.installed && holder != kUnknown)
                holder = name;
        }
    }
    return holders;
}

// Whether the registry file names a key below SOFTWARE: read as text, for this process never opens the
// file as the installer does (its reader keeps what it read, which the children change behind it).
bool HiveNamesKey(const std::string& hive, const std::string& key)
{
    std::string below = key;
    for (char& c : below)
        if (c == '/') c = '\\';
    // The line break put before both ties the match to the start of a line, the first line too.
    // The closing backslash keeps orvantel/Second from matching a key orvantel\Seconds.
    return ("\n" + hive).find("\n" + below + "\\") != std::string::npos;
}

// The registry file is read by the installer's own reader from a copy of a name never read before: the
// reader keeps what it read of a file by its name, and the children forked later would write by that.
std::string Player::CheckRecords()
{
    const std::string copy = dir_ / ("records-" + std::to_string(++recordsRead_) + ".ini");
    // A copy that fails is a fault only when there is a registry file to copy; before the first
    // install there is none.
    if (std::error_code none; !fs::copy_file(root_ + "/" + kHive, copy, none) && Exists(root_ + "/" + kHive))
        return "the registry file cannot be copied: " + none.message() + "\n";
    RegistryStore machine(copy);
    std::string faults = RecordFaults(machine);
    fs::remove(copy);
    return faults;
}

// Every product's records: its key of its version, its uninstall entry, its launchers' and unit's holds;
// while no dead run waits, the shared names' counts, the links' runs and the folder notes too.
std::string Player::RecordFaults(RegistryStore& machine) const
{
    std::string faults;
    const auto fault = [&](const std::string& text) { faults += text + "\n"; };
    for (const auto& [name, product] : model_.Products()) {
        if (product.dead != ReferenceModel::Dead::kNone) continue;
        const std::string key = std::string(kProductsKey) + "\\" + name;
        const std::string version = product.installed ? VersionName(product.version) : std::string();
        // A missing version reads as empty, which is just what a product that is gone must give.
        if (machine.GetString(key, "version").value_or("") != version)
            fault(name + "'s key names version \"" + machine.GetString(key, "version").value_or("") + "\", not \"" + version + "\"");
        if (machine.KeyExists(std::string(kUninstallKey) + "\\" + name) != product.installed)
            fault(name + (product.installed ? " is installed but its uninstall entry is missing" : " is gone but its uninstall entry is there"));
    }
    for (const auto& [file, holder] : Holders(model_, setups_, root_)) {
        const std::string recorded = FileHolder(machine, file);
        if (holder != "?" && recorded != holder)
            fault("the record of " + file + " names \"" + recorded + "\", not \"" + holder + "\"");
    }
    // The shared records cannot be foretold while a dead run waits, and after a kill that left
    // only folder notes they are left to the next setup.
    if (model_.AnyDead() || notesLeft_) return faults;
    const uint32_t installed = static_cast<uint32_t>(model_.Installed());
    for (const std::string name : {kUrlProtocol, kPathList, kUninstaller}) {
        const uint32_t count = machine.GetDword(std::string(kCommonKey) + "\\" + name, kReferenceValue).value_or(0);
        // Each shared name is counted once for each installed product, so an upgrade must leave
        // the count alone: two products, one of them upgraded, still give 2.
        if (count != installed)
            fault("the count of " + name + " is " + std::to_string(count) + ", not " + std::to_string(installed));
    }
    std::string runs;
    for (const LinkRun& run : ReadLinkRuns(machine).value_or(std::vector<LinkRun>{})) runs += run.product + " ";
    std::string expected;
    for (const std::string& run : model_.LinkRuns()) expected += run + " ";
    // Order and repeats count. Orvantel installed, then Second, then Orvantel upgraded must give
    // "Orvantel Second Orvantel "; removing Orvantel leaves "Second ".
    if (runs != expected) fault("the links' runs are \"" + runs + "\", not \"" + expected + "\"");
    // A note is right only while its folder exists and holds something. is_empty sets the error
    // for a missing folder, so that case is caught by the second half of the condition.
    for (const std::string& folder : LeftFolders(machine))
        if (std::error_code none; fs::is_empty(folder, none) || none)
            fault("the note of folder " + folder + " is left with the folder " + (none ? "gone" : "empty"));
    return faults;
}

// Compares the whole root with the model. Products with a dead run are passed over, as what they
// hold is not known until it is finished.
std::string Player::Check()
{
    std::string faults;
    const auto fault = [&](const std::string& text) { faults += text + "\n"; };
    const std::string hiveFile = root_ + "/" + kHive;
    const std::string hive = Exists(hiveFile) ? ReadAll(hiveFile) : std::string();
    std::vector<std::string> installed;
    for (const auto& [name, product] : model_.Products()) {
        if (product.dead != ReferenceModel::Dead::kNone) continue;
        const bool journaled = Exists(root_ + "/state/Orvantel/" + name + "/uninst.al");
        if (product.installed) {
            installed.push_back(name);
            if (!journaled) fault(name + " is installed but its journal is missing");
            for (const std::string& file : OwnFiles(root_, name, setups_.NamesOf(name)))
                if (!Exists(file)) fault(name + " is installed but " + file + " is missing");
            const std::string first = Target(root_, name) + "/a.txt";
            const std::string version = VersionName(product.version);
            // The file's text carries the version: after an upgrade it must read "a 2.V1.0.0", so
            // a file left from version 1 shows.
            if (Exists(first) && ReadAll(first) != "a " + version) fault(first + " is not the one of version " + version);
            continue;
        }
        if (journaled) fault(name + " is gone but its journal is there");
        if (Exists(Target(root_, name))) fault(name + " is gone but its folder is there");
        // Launchers and a unit of names another product has too are that one's while it is there.
        bool namesHeld = false;
        for (const auto& [other, holder] : model_.Products())
            namesHeld = namesHeld || (other != name && setups_.NamesOf(other) == setups_.NamesOf(name) &&
                                      (holder.installed || holder.dead != ReferenceModel::Dead::kNone));
        std::vector<std::string> files = OwnFiles(root_, name, setups_.NamesOf(name));
        if (namesHeld) files.resize(2);  // its folder's files only
        for (const std::string& file : files)
            if (Exists(file)) fault(name + " is gone but " + file + " is there");
        if (HiveNamesKey(hive, "orvantel/" + name)) fault(name + " is gone but its registry key is there");
        if (HiveNamesKey(hive, "Microsoft/Windows/CurrentVersion/Uninstall/" + name))
            fault(name + " is gone but its uninstall entry is there");
    }
    const std::string list = root_ + "/config/mimeapps.list";
    faults += CheckRecords();
    const std::optional<std::string> line = model_.Line(kOurs);
    if (line) {
        const std::string now = MimeDefault(Exists(list) ? ReadAll(list) : std::string(), kLinks);
        if (now != *line) fault("the links' line names \"" + now + "\", not \"" + *line + "\"");
    }
    // With nothing installed and no dead run the root must equal the tree from before the first
    // install, apart from the links' line, which follows the user's last choice.
    if (line && installed.empty()) {
        std::map<std::string, std::string> expected = initialTree_;
        expected["config/mimeapps.list"] = WithMimeDefault(initialList_, kLinks, *line);
        const std::map<std::string, std::string> tree = Tree(root_);
        for (const auto& [path, content] : tree)
            if (lastKilled_ && LeftToTheNextSetup(tree, path, notesLeft_))
                continue;
            else if (!expected.count(path))
                fault("nothing is installed but " + path + " is there");
            else if (expected[path] != content)
                fault(path + " holds:\n" + content);
        // Leftovers of a killed run excuse extra or changed paths, but never a missing one.
        for (const auto& [path, content] : expected)
            if (!tree.count(path)) fault(path + " is missing");
    } else if (line) {
        const auto holder = [&](const std::string& text) {
            for (const std::string& name : installed)
                if (text.find(Target(root_, name) + "/") != std::string::npos) return true;
            return false;
        };
        // The line break added in front moves every position by one, so the place found is also
        // where the line starts in hive itself: a match on the first line gives 0.
        const size_t command = ("\n" + hive).find("\nClasses\\ipcccall\\shell\\open\\command\\");
        if (command == std::string::npos || !holder(hive.substr(command, hive.find('\n', command) - command)))
            fault("the links' command names no installed product");
        if (!holder(ReadAll(root_ + "/applications/" + kOurs))) fault("the links' launcher names no installed product");
        if (!holder(ReadAll(root_ + "/state/Orvantel/path.xml"))) fault("path.xml names no installed product");
        if (!Exists(root_ + "/state/Orvantel/uninst001/uninst")) fault("the uninstaller is missing");
    }
    if (faults.empty()) return {};
    // What the list and the shared records hold, to tell why.
    return faults + "--- mimeapps.list:\n" + (Exists(list) ? ReadAll(list) : "(none)\n") + "--- the registry file:\n" +
           (hive.empty() ? "(none)\n" : hive);
}

}  // namespace sequences
