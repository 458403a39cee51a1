// Tambra_Client: the agent desktop. It starts through the application object's start-up and ends
// through its shutdown, whose exit code says whether the start began.

#include "desktop/browsers_dialogs/chromeBrowser/ChromeManager.h"
#include "desktop/browsers_dialogs/dialogs/AdminPrivilege.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/SkinResources.h"
#include "desktop/shell/CKalvoraApp.h"

#include "platform/display.h"
#include "platform/folders.h"
#include "service/foundation/Logging.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <string>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr const char* kUsage =
    "usage: Tambra_Client [LINK]\n"
    "The agent desktop: its login window starts the service Quorvex beside it. A link it is given (an\n"
    "ipcccall: link the system hands it) starts it as a plain start does. One desktop runs per data\n"
    "folder: one that runs there already comes to the front instead, or, where this session cannot\n"
    "reach it, the start says so and ends with status 3; one that is ending is waited for. A start that\n"
    "cannot begin (a data folder it cannot write) says why and ends with status 1. It takes no option;\n"
    "Qt's own settings go through their environment variables (QT_QPA_PLATFORM, ...).\n"
    "Data and logs go to $ORVANTEL_COMMON_DOCUMENTS/Orvantel (else the documents folder).\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

// The start-up's parts from the desktop foundation.
AppServices program_services(const std::string& data_dir)
{
    AppServices s;
    s.program_dir = platform::program_dir();
    s.data_dir = data_dir;
    s.write_log = [](const std::string& log_dir, const std::string& line) { WriteLogLine(log_dir, kGuiLogFile, line); };
    s.load_config = [](const std::string& path) { return CEnvironment::GetInstance().Load(path); };
    s.save_config = [](const std::string& path) { return CEnvironment::GetInstance().Save(path); };
    s.web_login_first_url = [] { return CEnvironment::GetInstance().WebLoginFirstUrl; };
    s.load_language = [](const std::string& path) { return ResourceLoader::GetInstance().Load(path); };
    s.load_skin = [](const std::string& path) { LoadSkinResources(path); };
    s.free_skin = [] { FreeSkinResources(); };
    s.alert = [](const std::string& text) { QMessageBox::critical(nullptr, QString(), QString::fromStdString(text)); };
    s.error_box = [](const std::string& text) { StartErrorBox(text)->exec(); };
    s.acquire_admin = [](const std::string& config) { return admin_privilege::AcquireAdminPrivilege(config); };
    return s;
}

// --help, -h and --version are answered, and any other option refused, before a window is made; other
// words (links) leave nothing to open. Returns the exit status when the program is to end now, -1 when
// it is to start.
int answered_arguments(int argc, char** argv)
{
    if (argc == 2 && quorvex::AnswerHelpOrVersion(argv[1], "Tambra_Client", kUsage)) return 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') continue;
        std::cerr << "Tambra_Client: unknown argument " << argv[i] << " (see --help)\n";
        return quorvex::kBadArguments;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int answered = answered_arguments(argc, argv);
    if (answered >= 0) return answered;
    // The service libraries' own notes (their transport's) would reach the terminal as raw log lines.
    quorvex::Logger::setLogLevel(quorvex::WARN);
    if (!platform::has_display()) {
        std::cerr << platform::no_display_text("Tambra_Client") << std::endl;
        return 1;
    }
    std::string data_dir;
    try {
        data_dir = platform::data_dir();
    } catch (const std::exception& e) {
        std::cerr << "Tambra_Client: " << e.what() << std::endl;
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the pages' engine asks for it before the application
    QApplication app(argc, argv);
    SetDesktopTextSource([](const std::string& section, const std::string& key) {
        return ResourceLoader::GetInstance().GetString(section, key);
    });
    CKalvoraApp kalvora(program_services(data_dir));
    // The business pages' engine keeps its cookies in the data folder; its pages close before it stops.
    ChromeManager::StartWithFirstPage(QString::fromStdString(data_dir));
    if (kalvora.InitInstance()) QApplication::exec();
    ChromeManager::Stop();
    return kalvora.ExitInstance();
}
