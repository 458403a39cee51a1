// parlone_host [--library PATH] [--qt | --core]: loads the chat library and runs the commands read
// from standard input, one per line, printing "<command> -> <result>" for each. With --qt the host
// has its own QApplication, which the library then uses; with --core it has one without widgets.

#include "tools/parlone_host/host_commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    QString library = QStringLiteral(PARLONE_DEFAULT_LIBRARY);
    bool widgets = false;
    bool core = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc)
            library = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--qt") == 0)
            widgets = true;
        else if (std::strcmp(argv[i], "--core") == 0)
            core = true;
    }
    std::unique_ptr<QCoreApplication> app;
    if (widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else if (core)
        app = std::make_unique<QCoreApplication>(argc, argv);
    ParloneExports exports;
    if (!LoadParlone(library, exports))
        return 1;
    const auto pump = [&app](int ms) {
        QElapsedTimer clock;
        clock.start();
        do {
            if (app)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (clock.elapsed() < ms);
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        const std::string result = RunHostCommand(exports, QString::fromStdString(line), pump).toStdString();
        std::cout << line << " -> " << result << std::endl;
    }
    return 0;
}
