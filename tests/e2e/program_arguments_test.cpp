// Every program answers -h, --help and --version at once, and refuses an argument it does not know
// with a one-line reason and a non-zero status.

#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// "At once": well under the service's 10 s wait for a control that never answers.
constexpr auto kAtOnce = 5s;

// A status of -1 stands for a program that could not be started, overran the limit or was ended by
// a signal. It cannot be mistaken for a real exit status, since WEXITSTATUS gives 0 to 255.
struct answer {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as empty text, not as an error. run() relies on this when
// standard output goes elsewhere and it opens no out.txt.
std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a program's standard output goes: a file the test reads, a device that is always full, or
// nowhere (closed).
enum class output_to { file, full_device, closed };

// The program run with its output and errors in files, without a display.
answer run(const e2e::sandbox& box, std::vector<std::string> command, output_to output = output_to::file)
{
    const std::string out = (box.root() / "out.txt").string(), err = (box.root() / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input meets the end of file at once instead of waiting at the
    // terminal of whoever runs the tests.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == output_to::file) {
        // O_TRUNC matters when a box is used for more than one run: a shorter answer would
        // otherwise keep the tail of the one before.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (output == output_to::full_device) {
        // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the program learns
        // of the trouble only when its text is really written out, which for buffered output may
        // be as late as the final flush.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    } else {
        // The program starts without a descriptor 1, so a write to it fails with EBADF. The open
        // for standard error below ends up on descriptor 2 and leaves 1 closed.
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers lead into the strings of `command`, which is taken by value so that its words
    // are writable and live until the spawn. Both this list and the environment's must end with a
    // null pointer.
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = platform::environment_with(box.env());
    std::vector<char*> envp;
    for (std::string& e : environment) {
        // A variable is dropped by leaving its pointer out. The "=" in each prefix keeps longer
        // names that merely begin alike. QT_QPA_PLATFORM goes too, because a value such as
        // offscreen would let a Qt program start without a display, and the Installer case expects
        // it to refuse.
        if (e.rfind("DISPLAY=", 0) != 0 && e.rfind("WAYLAND_DISPLAY=", 0) != 0 && e.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            envp.push_back(e.data());
        }
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    answer a;
    // No PATH search is made, so command[0] has to be a path. A failed spawn returns the untouched
    // answer, with status -1 and no text.
    if (posix_spawn(&pid, command[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) return a;
    posix_spawn_file_actions_destroy(&actions);
    const auto end = std::chrono::steady_clock::now() + kAtOnce;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the program still runs. Its pid, once it has ended and
    // been reaped, or -1 for an error ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            // SIGKILL cannot be ignored, so the blocking wait that follows is short and leaves no
            // zombie. The answer goes back with status -1 and without whatever was written so far.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return a;
        }
        std::this_thread::sleep_for(20ms);
    }
    // WEXITSTATUS means something only after a normal exit, so a crash is reported as -1. The
    // files are read after the program was reaped, when it can add nothing more to them.
    a.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    a.out = read_all(out);
    a.err = read_all(err);
    return a;
}

const std::string kScripts = std::string(ORVANTEL_SOURCE_DIR) + "/scripts/";

}  // namespace

TEST(ProgramArguments, EachProgramAnswersOrRefusesAtOnce)
{
    // Status 2 marks a refused command line. The two cases with status 1 have arguments of the
    // right form that cannot be carried out: a scenario file that cannot be read, and an installer
    // without a display.
    const struct {
        std::vector<std::string> command;
        int status;
        const char* says;  // on standard output for status 0, else on standard error, as its one line
    } cases[] = {
        {{QUORVEX_PROGRAM, "-h"}, 0, "usage: Quorvex PORT\n"},
        {{QUORVEX_PROGRAM, "--help"}, 0, "usage: Quorvex PORT\n"},
        {{QUORVEX_PROGRAM, "--version"}, 0, "Quorvex 1."},
        {{QUORVEX_PROGRAM, "--bogus"}, 2, "Quorvex: '--bogus' is not a UDP port from 1 to 65535 (see --help)\n"},
        {{QUORVEX_PROGRAM, "70000"}, 2, "Quorvex: '70000' is not a UDP port from 1 to 65535 (see --help)\n"},
        {{QUORVEX_PROGRAM, "1", "2"}, 2, "Quorvex: takes one argument, the control's UDP port (see --help)\n"},
        {{QUORVEX_PROGRAM, "12345"}, 2, "Quorvex: no access code in ORVANTEL_ACCESS_CODE: the service is started by its "
                                        "control (corvane or Tambra_Client), which hands it over\n"},
        {{QUORVEX_PROGRAM}, 2, "Quorvex: no control port given: the service is started by its control (see --help)\n"},
        {{CORVANE_PROGRAM, "-h"}, 0, "usage: corvane PATH_OF_QUORVEX\n"},
        {{CORVANE_PROGRAM, "--version"}, 0, "corvane 1."},
        {{CORVANE_PROGRAM, "--bogus"}, 2, "corvane: unknown option --bogus (see --help)\n"},
        {{CORVANE_PROGRAM}, 2, "corvane: takes one argument, the path of Quorvex (see --help)\n"},
        {{CORVANE_PROGRAM, "/nowhere/Quorvex"}, 2,
         "corvane: no program at /nowhere/Quorvex (give the path of Quorvex) (see --help)\n"},
        {{PLATFORM_SIM_PROGRAM, "-h"}, 0, "usage: platform_sim [SCENARIO.json] [--address-prefix PREFIX]\n"},
        {{PLATFORM_SIM_PROGRAM, "--version"}, 0, "platform_sim 1."},
        {{PLATFORM_SIM_PROGRAM, "--bogus"}, 2, "platform_sim: unknown option --bogus (see --help)\n"},
        {{PLATFORM_SIM_PROGRAM, "a.json", "b.json"}, 2, "platform_sim: takes one scenario file (see --help)\n"},
        {{PLATFORM_SIM_PROGRAM, "--address-prefix"}, 2,
         "platform_sim: --address-prefix needs a prefix such as 127.0.1. (see --help)\n"},
        {{PLATFORM_SIM_PROGRAM, "--address-prefix", "127.0.1"}, 2,
         "platform_sim: '127.0.1' is not an address prefix such as 127.0.1. (see --help)\n"},
        {{PLATFORM_SIM_PROGRAM, "/nowhere.json"}, 1, "platform_sim: cannot read /nowhere.json\n"},
        {{TONE_METER_PROGRAM, "-h"}, 0, "usage: tone_meter FILE.wav\n"},
        {{TONE_METER_PROGRAM, "--version"}, 0, "tone_meter 1."},
        {{TONE_METER_PROGRAM}, 2, "tone_meter: takes one argument, the recording (see --help)\n"},
        {{TONE_METER_PROGRAM, "--bogus"}, 2, "tone_meter: unknown option --bogus (see --help)\n"},
        {{PARLONE_HOST_PROGRAM, "-h"}, 0, "usage: parlone_host [--library PATH]"},
        {{PARLONE_HOST_PROGRAM, "--help"}, 0, "usage: parlone_host [--library PATH]"},
        {{PARLONE_HOST_PROGRAM, "--version"}, 0, "parlone_host 1."},
        {{PARLONE_HOST_PROGRAM, "--bogus"}, 2, "parlone_host: unknown option --bogus (see --help)\n"},
        {{PARLONE_HOST_PROGRAM, "--library"}, 2, "parlone_host: --library needs a path (see --help)\n"},
        {{PARLONE_HOST_PROGRAM, "script.txt"}, 2, "parlone_host: unknown argument script.txt (see --help)\n"},
        {{TAMBRA_CLIENT_PROGRAM, "-h"}, 0, "usage: Tambra_Client [LINK]\n"},
        {{TAMBRA_CLIENT_PROGRAM, "--help"}, 0, "usage: Tambra_Client [LINK]\n"},
        {{TAMBRA_CLIENT_PROGRAM, "--version"}, 0, "Tambra_Client 1."},
        {{TAMBRA_CLIENT_PROGRAM, "--bogus"}, 2, "Tambra_Client: unknown argument --bogus (see --help)\n"},
        {{TAMBRA_CLIENT_PROGRAM, "-platform", "offscreen"}, 2, "Tambra_Client: unknown argument -platform (see --help)\n"},
        {{TAMBRA_CLIENT_PROGRAM, "ipcccall:4001", "--bogus"}, 2, "Tambra_Client: unknown argument --bogus (see --help)\n"},
        {{INSTALLER_PROGRAM, "-h"}, 0, "usage: Installer [--system]\n"},
        {{INSTALLER_PROGRAM, "--help"}, 0, "usage: Installer [--system]\n"},
        {{INSTALLER_PROGRAM, "--version"}, 0, "Installer 1."},
        {{INSTALLER_PROGRAM, "--bogus"}, 2, "Installer: unknown argument --bogus (see --help)\n"},
        {{INSTALLER_PROGRAM, "--system", "--help"}, 2, "Installer: unknown argument --help (see --help)\n"},
        {{INSTALLER_PROGRAM}, 1,
         "Installer needs a graphical desktop: no DISPLAY or WAYLAND_DISPLAY is set. Run it on a desktop, under "
         "xvfb-run, or with QT_QPA_PLATFORM=offscreen.\n"},
        {{UNINST_PROGRAM, "-h"}, 0, "usage: uninst [--yes] JOURNAL\n"},
        {{UNINST_PROGRAM, "--help"}, 0, "usage: uninst [--yes] JOURNAL\n"},
        {{UNINST_PROGRAM, "--version"}, 0, "uninst 1."},
        {{UNINST_PROGRAM, "--bogus"}, 2, "uninst: unknown option --bogus (see --help)\n"},
        {{UNINST_PROGRAM}, 2, "uninst: takes one argument, the install journal (see --help)\n"},
        {{kScripts + "demo", "--help"}, 0, "usage: scripts/demo "},
        {{kScripts + "demo", "--bogus"}, 2, "scripts/demo: unknown argument --bogus (see --help)\n"},
        {{kScripts + "demo", "--folder"}, 2, "scripts/demo: --folder needs a value (see --help)\n"},
        {{kScripts + "run", "--bogus"}, 2, "scripts/run: unknown argument --bogus (see --help)\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Only the last part of a path goes into the trace, as in "Quorvex --bogus ". For a word
        // without a slash rfind gives npos, and npos + 1 wraps round to 0, so the whole word is
        // kept.
        for (const std::string& word : c.command) line += word.substr(word.rfind('/') + 1) + " ";
        SCOPED_TRACE(line);
        e2e::sandbox box("arguments");
        const answer a = run(box, c.command);
        EXPECT_EQ(a.status, c.status) << a.out << a.err;
        if (c.status == 0) {
            // An answer need only begin with the expected text: "corvane 1." accepts any 1.x
            // version, and a usage line may be followed by more help.
            EXPECT_EQ(a.out.rfind(c.says, 0), 0u) << a.out;
            EXPECT_EQ(a.err, "");
        } else {
            // A refusal is compared whole, so one extra warning line on standard error fails the
            // case.
            EXPECT_EQ(a.err, c.says);
        }
    }
}

// An answer that never reached its reader is no answer: as the C library's tools do, each program
// says why on standard error and ends with status 1.
TEST(ProgramArguments, AnAnswerThatCannotBeWrittenEndsWithTheReason)
{
    const struct {
        const char* program;
        const char* name;
    } programs[] = {
        {QUORVEX_PROGRAM, "Quorvex"},           {CORVANE_PROGRAM, "corvane"},
        {PLATFORM_SIM_PROGRAM, "platform_sim"}, {TONE_METER_PROGRAM, "tone_meter"},
        {PARLONE_HOST_PROGRAM, "parlone_host"}, {TAMBRA_CLIENT_PROGRAM, "Tambra_Client"},
        {INSTALLER_PROGRAM, "Installer"},       {UNINST_PROGRAM, "uninst"},
    };
    // The reasons are the C library's English texts for ENOSPC and EBADF. With eight programs, two
    // options and two outputs, the loops below make 32 runs.
    const struct {
        output_to output;
        const char* reason;
    } outputs[] = {
        {output_to::full_device, "No space left on device"},
        {output_to::closed, "Bad file descriptor"},
    };
    for (const auto& p : programs) {
        for (const char* option : {"--help", "--version"}) {
            for (const auto& o : outputs) {
                SCOPED_TRACE(std::string(p.name) + " " + option + ": " + o.reason);
                e2e::sandbox box("unwritten_answer");
                const answer a = run(box, {p.program, option}, o.output);
                EXPECT_EQ(a.status, 1);
                EXPECT_EQ(a.err, std::string(p.name) + ": write error: " + o.reason + "\n");
            }
        }
    }
}

// The line that names who holds a simulator's addresses, and how to end it.
std::string held_by(pid_t pid, const std::string& name, const std::string& prefix)
{
    // For process 4242 and prefix "127.29.1." the line says that process 4242 holds the addresses
    // 127.29.1.* and offers kill 4242. The 127.0.1. at its end is fixed text, whatever prefix was
    // held.
    const std::string id = std::to_string(pid);
    return "platform_sim: process " + id + " (" + name + ") holds the addresses " + prefix +
           "*: end it (Ctrl-C where it runs, or kill " + id + "), or start this one with --address-prefix 127.0.1.\n";
}

// A simulator left running holds the addresses: the next one names its process, and how to end it.
TEST(ProgramArguments, ASecondSimulatorSaysWhoHoldsItsAddresses)
{
    e2e::sandbox box("second_simulator");
    std::unique_ptr<e2e::program_run> first;
    std::string prefix;
    // Each attempt moves to another block. With pid 1000, attempt 0 gives 7000 and so "127.29.1.",
    // and attempt 1 gives 7613 and so "127.31.114.".
    for (int attempt = 0; attempt < 20 && !first; ++attempt) {
        prefix = e2e::loopback_block(attempt);
        first = std::make_unique<e2e::program_run>(
            box.env(), std::vector<std::string>{PLATFORM_SIM_PROGRAM, "--address-prefix", prefix});
        // Waiting for this line keeps the second simulator from racing the first for the
        // addresses. If it does not come, reset() kills and reaps the process before the next
        // attempt.
        if (!first->shows("platform_sim: redirect server at", 5s)) first.reset();
    }
    ASSERT_TRUE(first) << "no free loopback block";
    // The same prefix makes the clash certain, as `first` lives until the test ends and its
    // destructor kills it.
    const answer second = run(box, {PLATFORM_SIM_PROGRAM, "--address-prefix", prefix});
    EXPECT_EQ(second.status, 1);
    // The line is searched for rather than compared whole, so the simulator may write other text
    // around it.
    EXPECT_NE(second.err.find(held_by(first->pid(), "platform_sim", prefix)), std::string::npos) << second.err;
}

// Whatever program holds them is named, here this test itself by the web port it listens on.
TEST(ProgramArguments, ASimulatorNamesAnyProgramThatHoldsItsAddresses)
{
    constexpr uint16_t kDialCheckPort = 8080;
    constexpr int kDialCheckHost = 18;
    e2e::sandbox box("held_addresses");
    // SOCK_CLOEXEC keeps the simulator started below from inheriting the socket. Otherwise it
    // would hold the address itself, and this test would not be the only holder to name.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    std::string prefix;
    bool listening = false;
    for (int attempt = 0; attempt < 20 && !listening; ++attempt) {
        prefix = e2e::loopback_block(attempt);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kDialCheckPort);
        ::inet_pton(AF_INET, (prefix + std::to_string(kDialCheckHost)).c_str(), &at.sin_addr);
        listening = ::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(holder, 1) == 0;
    }
    ASSERT_TRUE(listening) << "no free loopback block";
    // This must run before the socket is closed, or nothing would hold the address any more.
    const answer second = run(box, {PLATFORM_SIM_PROGRAM, "--address-prefix", prefix});
    ::close(holder);
    EXPECT_EQ(second.status, 1);
    // The expected name is that of the test program itself, so renaming its binary means changing
    // it here too.
    EXPECT_NE(second.err.find(held_by(::getpid(), "e2e_tests", prefix)), std::string::npos) << second.err;
}
