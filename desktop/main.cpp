// Tambra_Client: the agent desktop. It starts through the application object's start-up and ends
// through its shutdown, exit code 0 either way.

#include "desktop/shell/CKalvoraApp.h"

#include "platform/folders.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

constexpr const char* kNoDisplay =
    "Tambra_Client needs a graphical desktop: no DISPLAY or WAYLAND_DISPLAY is set. Run it on a desktop, "
    "under xvfb-run, or with QT_QPA_PLATFORM=offscreen.";

bool has_display()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// The foundation's settings, language package, skin and log come in here once it is part of the
// program; until then the start-up runs on these: a log line appended per call, settings that are
// read by the service alone, the kit's missing-text answers and no skin description.
AppServices program_services(const std::string& data_dir)
{
    AppServices s;
    s.program_dir = platform::program_dir();
    s.data_dir = data_dir;
    s.write_log = [](const std::string& log_dir, const std::string& line) {
        std::error_code ignored;
        std::filesystem::create_directories(log_dir, ignored);
        std::ofstream(std::filesystem::path(log_dir) / CKalvoraApp::kLogFile, std::ios::app) << line << '\n';
    };
    s.load_config = [](const std::string& path) { return std::ifstream(path).good(); };
    s.save_config = [](const std::string&) { return true; };
    s.config_value = [](const std::string&, const std::string&) { return std::string(); };
    s.load_language = [](const std::string&) { return 0; };
    s.load_skin = [](const std::string&) {};
    s.alert = [](const std::string& text) { QMessageBox::critical(nullptr, QString(), QString::fromStdString(text)); };
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!has_display()) {
        std::cerr << kNoDisplay << std::endl;
        return 1;
    }
    std::string data_dir;
    try {
        data_dir = platform::data_dir();
    } catch (const std::exception& e) {
        std::cerr << "Tambra_Client: " << e.what() << std::endl;
        return 1;
    }
    QApplication app(argc, argv);
    CKalvoraApp kalvora(program_services(data_dir));
    if (kalvora.InitInstance()) QApplication::exec();
    return kalvora.ExitInstance();
}
