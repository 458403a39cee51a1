#pragma once
// People of this machine who start the Tambra_Client program on the display: as root each is an
// ordinary user id of the test's own (the program runs through setpriv), otherwise the test's own
// user. Their home, data and runtime folders lie in a folder of theirs under the sandbox.

#include "program_fixture.h"

#include "desktop/browsers_dialogs/dialogs/AdminPrivilege.h"
#include "platform/test_support.h"

#include <unistd.h>

namespace program_test {

namespace fs = std::filesystem;

// A start of the program by a person, its stderr kept in a file.
struct start_run {
    pid_t pid = -1;
    fs::path stderr_file;

    std::string stderr_text() const { return test_support::read_file(stderr_file); }
};

struct person {
    uid_t uid;
    fs::path folder;

    fs::path documents() const { return folder / "documents"; }
    fs::path data() const { return documents() / "Orvantel"; }
    fs::path runtime() const { return folder / "run"; }

    // The folder made, with everything in it, and given to the person.
    void make() const
    {
        for (const fs::path& f : {folder / "home", runtime(), data()}) fs::create_directories(f);
        fs::permissions(runtime(), fs::perms::owner_all);
        give(folder);
    }
    void give(const fs::path& path) const
    {
        if (::geteuid() != 0) return;
        command_output("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + path.string() + "'");
    }
    // A session of theirs: the test's display and language, their folders (the data folder may be another).
    std::vector<std::string> session(const e2e::sandbox& box, const fs::path& documents, const fs::path& runtime) const
    {
        std::vector<std::string> env;
        for (const std::string& e : user_environment(box)) {
            const std::string name = e.substr(0, e.find('='));
            if (name != "HOME" && name != "XAUTHORITY" && name != "ORVANTEL_COMMON_DOCUMENTS" && name != "XDG_RUNTIME_DIR")
                env.push_back(e);
        }
        env.push_back("HOME=" + (folder / "home").string());
        env.push_back("ORVANTEL_COMMON_DOCUMENTS=" + documents.string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        // The display's key, in a copy of their own.
        if (const char* key = std::getenv("XAUTHORITY")) {
            const fs::path copy = folder / "home" / ".Xauthority";
            fs::copy_file(key, copy, fs::copy_options::overwrite_existing);
            give(copy);
            env.push_back("XAUTHORITY=" + copy.string());
        }
        return env;
    }
    std::vector<std::string> session(const e2e::sandbox& box) const { return session(box, documents(), runtime()); }
    // What their desktop and service have logged so far.
    std::string log() const
    {
        std::string all;
        if (fs::exists(data() / "log"))
            for (const auto& entry : fs::recursive_directory_iterator(data() / "log"))
                if (entry.is_regular_file()) all += test_support::read_file(entry.path());
        return all;
    }

    // The first, second ... person of the machine, with folders of their own under the sandbox, and a
    // Config.ini pointing the login at the simulator.
    static person make(const e2e::sandbox& box, platform_sim::platform& sim, int which)
    {
        const uid_t uid = ::geteuid() == 0 ? 61234 + which : ::geteuid();
        // Others pass through the sandbox to their folders, whatever the umask made it.
        fs::permissions(box.root(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        person p{uid, box.root() / ("person" + std::to_string(which))};
        p.make();
        // An administrator chosen at an earlier start: an ordinary user is not asked for one again.
        const std::vector<std::string> admins = admin_privilege::ListAdminAccounts();
        std::ofstream(p.data() / "Config.ini") << "[LoginSettings]\nUseUserDefinedServer=1\nUserDefinedLoginServerIP="
                                               << sim.get(platform_sim::roles::redirect).address() << "\n[LocalAdmin]\nUser="
                                               << (admins.empty() ? "" : admins[0]) << "\n";
        p.give(p.data());
        return p;
    }
    // The program started as this person (through setpriv as root), its stderr in a file of the test.
    start_run start(const e2e::sandbox& box, const std::vector<std::string>& env) const
    {
        static int count = 0;
        start_run run;
        run.stderr_file = box.root() / ("stderr_" + std::to_string(++count));
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", run.stderr_file.string()};
        if (::geteuid() == 0) {
            const std::string id = std::to_string(uid);
            command.insert(command.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
        }
        command.push_back(TAMBRA_PROGRAM);
        run.pid = platform::spawn("/bin/sh", command, env);
        return run;
    }
    // The program may run as the person: as root the program and their folder must be theirs to reach
    // (a checkout or temporary folder private to root is not).
    bool can_run_the_program() const
    {
        if (::geteuid() != 0) return true;
        const std::string id = std::to_string(uid);
        return command_output("setpriv --reuid=" + id + " --regid=" + id + " --clear-groups sh -c 'test -x \"$0\" && test -w \"$1\"' '" +
                              std::string(TAMBRA_PROGRAM) + "' '" + folder.string() + "' && echo yes") == "yes";
    }
};

// A window of that process once it shows.
inline std::optional<on_screen_window> window_of(pid_t pid)
{
    std::optional<on_screen_window> found;
    eventually([&] {
        const std::string id = command_output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " | head -1");
        if (!id.empty()) found = on_screen_window::at(id);
        return found.has_value();
    });
    return found;
}

}  // namespace program_test
