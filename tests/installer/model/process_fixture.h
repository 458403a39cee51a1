#pragma once
// The installer and the uninstaller as processes of their own, with stdin and stdout on pipes of the
// test: stopped at each point they report (the install_runner's reports, and with the change_stops
// library every change made to the file system), and killed there.

#include "install_fixture.h"

#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace installer_test {

inline const std::string kJournal = "root/state/Orvantel/Orvantel/uninst.al";

class Runner {
public:
    Runner(const std::vector<std::string>& args, const std::vector<std::string>& environment)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = ::fdopen(fromChild[0], "r");
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner()
    {
        if (in_ >= 0) ::close(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // The next point the program reached; it waits there. Empty once it has ended.
    std::string Next()
    {
        char line[4096] = {};
        if (!out_ || !std::fgets(line, sizeof line, out_)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Go() { (void)!::write(in_, "\n", 1); }
    pid_t Pid() const { return pid_; }  // -1 once it has been waited for
    void Kill()
    {
        if (pid_ <= 0) return;  // kill(-1) would reach every process of the user
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Lets it run to its end; its exit status.
    int Finish()
    {
        while (!Next().empty()) Go();
        int status = -1;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
};

// A user the programs run as. A stand-in password database (nss_wrapper) gives the user of this test
// process a home of its own, where the programs find that user's setup lock as they find a person's:
// programs run as different stand-in users do not keep each other out, as for two people.
class StandInUser {
public:
    // The user whose password database and home lie in folder (made when missing).
    explicit StandInUser(const std::string& folder) : folder_(folder), home_(folder + "/home")
    {
        if (fs::exists(folder_ + "/passwd")) return;  // a program may be reading it
        const passwd* real = ::getpwuid(::geteuid());
        const std::string name = real ? real->pw_name : "tester";
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        fs::create_directories(home_);
        fs::permissions(home_, fs::perms::owner_all);
        WriteAll(folder_ + "/group", name + ":x:" + gid + ":\n");
        WriteAll(folder_ + "/passwd", name + ":x:" + uid + ":" + gid + "::" + home_ + ":/bin/sh\n");
    }
    // This test process's own: tests that run beside each other are different users.
    static const StandInUser& OfThisProcess()
    {
        static const TempDir dir;
        static const StandInUser user(dir.path());
        return user;
    }
    const std::string& Home() const { return home_; }
    // The variables that make a program run as this user; with atChanges change_stops is loaded too.
    std::vector<std::string> Environment(bool atChanges = false) const
    {
        std::string preload = NSS_WRAPPER;
        if (atChanges) preload += std::string(" ") + CHANGE_STOPS;
        return {"LD_PRELOAD=" + preload, "NSS_WRAPPER_PASSWD=" + folder_ + "/passwd", "NSS_WRAPPER_GROUP=" + folder_ + "/group"};
    }

private:
    std::string folder_;
    std::string home_;
};

// Programs started with this process's environment run as its user too.
inline const bool kProgramsRunAsTheTestsUser = [] {
    for (const std::string& variable : StandInUser::OfThisProcess().Environment()) {
        const size_t equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
    return true;
}();

// A program that has ended, having said more than the test asked of it, reads no more answers: writing
// one must not end the test.
inline const bool kAnswersToEndedProgramsAreDropped = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// The environment of this process with the variables given. A session with a runtime folder of its
// own is a user of its own, whose password database lies in that folder: the roots a test tries beside
// each other, each with its session, do not keep each other's setups out.
inline std::vector<std::string> StoppedAtChanges(bool atChanges, std::vector<std::string> environment = {})
{
    const std::string runtime = "XDG_RUNTIME_DIR=";
    std::string session;
    for (const std::string& variable : environment)
        if (variable.rfind(runtime, 0) == 0) session = variable.substr(runtime.size());
    const std::vector<std::string> user = session.empty() ? StandInUser::OfThisProcess().Environment(atChanges)
                                                          : StandInUser(session).Environment(atChanges);
    environment.insert(environment.end(), user.begin(), user.end());
    return platform::environment_with(environment);
}

// The install_runner installing setup into the root's folders and the product into target.
inline std::unique_ptr<Runner> StartInstaller(const std::string& setup, const TempDir& dir, const TestKey& key,
                                              bool atChanges = false, const std::string& target = "root/opt/Orvantel")
{
    std::string hex;
    for (const unsigned char c : key.publicKey) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return std::make_unique<Runner>(std::vector<std::string>{INSTALL_RUNNER, setup, dir / "root", dir / target,
                                                             hex, std::string(ORVANTEL_INSTALLER_PACKAGES_DIR) + "/installer_en.zip"},
                                    StoppedAtChanges(atChanges));
}

// The root's own session, beside the root: its runtime folder, and its user (StoppedAtChanges).
inline const std::string kSession = "session";

// The uninstaller on the product's journal in the root, as scripts run it: without the question.
inline std::unique_ptr<Runner> StartUninstaller(const TempDir& dir, bool atChanges = false)
{
    const std::string session = dir / kSession;
    fs::create_directory(session);
    fs::permissions(session, fs::perms::owner_all);
    return std::make_unique<Runner>(std::vector<std::string>{UNINST_PROGRAM, "--yes", dir / kJournal},
                                    StoppedAtChanges(atChanges, {"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"),
                                                                 "XDG_RUNTIME_DIR=" + session}));
}

inline int RunUninstaller(const TempDir& dir) { return StartUninstaller(dir)->Finish(); }

// The stops worth a kill, of the changes a run made in turn. Each write of the registry file is four
// stops: its lock made, its temporary copy linked, the file renamed, the lock gone. A kill at the second
// or the fourth leaves the journal as at the first or the third, with only the writer's leftovers
// beside the file more, and those go the same way for every write: they are kept for the first write.
inline std::vector<int> KillPoints(const std::vector<std::string>& changes)
{
    const auto registry = [](const std::string& change, const std::string& call, const std::string& end) {
        return change.rfind("change " + call + " ", 0) == 0 && change.find("/HKEY_LOCAL_MACHINE.ini" + end) != std::string::npos;
    };
    std::vector<int> points;
    bool renamed = false;  // the first write's file renamed
    bool written = false;  // and its lock gone
    for (size_t stop = 0; stop < changes.size(); ++stop) {
        const bool lockGone = registry(changes[stop], "unlink", ".lock");
        if (written && (lockGone || registry(changes[stop], "linkat", "."))) continue;
        points.push_back(static_cast<int>(stop));
        renamed = renamed || registry(changes[stop], "rename", "");
        written = written || (renamed && lockGone);
    }
    return points;
}

// The tree with the temporary folder's name taken out of names and contents (journals and the registry
// hold whole paths), so that the trees of two folders compare.
inline std::map<std::string, std::string> PlainTree(const TempDir& dir)
{
    const std::string name = fs::path(dir.path()).filename().string();
    std::map<std::string, std::string> plain;
    for (auto [path, content] : Tree(dir / "root")) {
        for (size_t at = 0; (at = content.find(name, at)) != std::string::npos;) content.replace(at, name.size(), name.size(), '#');
        plain[path] = content;
    }
    return plain;
}

// What a run left beside the root: nothing but the setup folders is expected there.
inline std::vector<std::string> BesideTheRoot(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "root" && name != kSession && name.rfind("setup", 0) != 0) names.push_back(name);
    }
    return names;
}

}  // namespace installer_test
