// The project's own payload, built from the build tree: installed into a temporary root, started,
// installed again over itself, and uninstalled.

#include "installer/model/install_fixture.h"

#include "platform/process.h"

#include <csignal>
#include <dirent.h>
#include <sys/wait.h>
#include <thread>

using namespace installer_test;
using namespace std::chrono_literals;

namespace {

// What the desktop and its service logged below the documents folder.
std::string Logs(const std::string& documents)
{
    std::string all;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(documents, error); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) all += ReadAll(it->path().string());
    return all;
}

std::vector<pid_t> Children(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const std::string stat = ReadAll(std::string("/proc/") + entry->d_name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(std::atoi(entry->d_name));
    }
    if (proc) ::closedir(proc);
    return children;
}

// The script's item descriptions reach the progress page in the installer's language: the Chinese
// package has the script's words in Chinese.
TEST(ProjectPayload, DescribesItsItemsInTheInstallersLanguage)
{
    const std::pair<const char*, std::vector<std::string>> languages[] = {
        {"installer_en.zip", {"The agent desktop", "The agent service"}},
        {"installer_cn.zip", {"座席桌面", "座席服务"}},
    };
    for (const auto& [package, described] : languages) {
        SCOPED_TRACE(package);
        LoadTexts(package);
        TempDir dir;
        iInstallStruct::Model model(SystemFolders::Below(dir / "root"));
        RecordingNotify notify(model);
        ASSERT_TRUE(InstallProjectPayload(model, notify)) << (notify.errors.empty() ? "" : notify.errors.front());
        EXPECT_EQ(notify.descriptions, described);
    }
    LoadTexts();
}

TEST(ProjectPayload, InstallsStartsReinstallsAndUninstalls)
{
    LoadTexts();
    TempDir dir;
    iInstallStruct::Model model(SystemFolders::Below(dir / "root"));
    RecordingNotify notify(model);
    ASSERT_TRUE(InstallProjectPayload(model, notify)) << (notify.errors.empty() ? "" : notify.errors.front());
    EXPECT_TRUE(model.product.macros.packed);
    const std::string target = dir / "root/opt/Orvantel";
    for (const char* file : {"Tambra_Client", "Quorvex", "Quorvex_sound", "resource_en.zip", "resource_cn.zip", "resource.xml"})
        EXPECT_TRUE(fs::exists(target + "/" + file)) << file;
    EXPECT_FALSE(fs::is_empty(target + "/skin"));
    // The menu and the desktop show the product's one name.
    for (const char* launcher : {"root/applications/Orvantel/Orvantel.desktop", "root/Desktop/Orvantel.desktop"})
        EXPECT_NE(ReadAll(dir / launcher).find("\nName=Orvantel\n"), std::string::npos) << launcher;

    // The installed desktop starts and starts the installed service.
    const std::string documents = dir / "documents";
    fs::create_directories(dir / "run");
    const pid_t desktop = platform::spawn(target + "/Tambra_Client", {target + "/Tambra_Client"},
                                          platform::environment_with({"QT_QPA_PLATFORM=offscreen",
                                                                      "ORVANTEL_COMMON_DOCUMENTS=" + documents,
                                                                      "XDG_RUNTIME_DIR=" + (dir / "run")}));
    ASSERT_GT(desktop, 0);
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (Logs(documents).find("Quorvex") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(Logs(documents).find("Quorvex"), std::string::npos);
    EXPECT_EQ(::waitpid(desktop, nullptr, WNOHANG), 0);  // still running
    for (const pid_t child : Children(desktop)) ::kill(child, SIGKILL);
    ::kill(desktop, SIGKILL);
    ::waitpid(desktop, nullptr, 0);

    // The same payload again over the installation: an upgrade in place.
    iInstallStruct::Model again(SystemFolders::Below(dir / "root"));
    ASSERT_TRUE(again.Load(ORVANTEL_INSTALLER_SETUP_DIR));
    again.product.macros.targetDir = target;
    again.product.macros.folder = "Orvantel";
    RecordingNotify againNotify(again);
    ASSERT_TRUE(RunInstall(again, againNotify));
    EXPECT_TRUE(fs::exists(target + "/Tambra_Client"));

    InstallJournal journal;
    std::string error;
    ASSERT_TRUE(journal.Load(again.product.macros.JournalPath(), error)) << error;
    RegistryStore machine = again.product.macros.Machine();
    // Undone as the product's uninstall undoes it: the shared records name the product that leaves.
    EXPECT_TRUE(journal.UndoAll({&machine, nullptr, false, again.product.Name}).empty());
    for (const auto& [path, content] : Tree(target)) ADD_FAILURE() << "left: " << path;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(dir / "root/applications/Orvantel"));
    EXPECT_EQ(RegistryKeys(dir), std::vector<std::string>{});
}

}  // namespace
