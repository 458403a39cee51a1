// parlone_host [--library PATH] [--qt | --core]: loads the chat library and runs the commands read
// from standard input, one per line, printing "<command> -> <result>" for each. With --qt the host
// has its own QApplication, which the library then uses; with --core it has one without widgets.

#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"
#include "tools/parlone_host/host_commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <iostream>
#include <memory>
#include <string>
#include <thread>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr char kUsage[] =
    "usage: parlone_host [--library PATH] [--qt | --core]\n"
    "Loads the chat library and runs the commands read from standard input, one per line,\n"
    "printing \"<command> -> <result>\" for each.\n"
    "  --library PATH  the chat library to load (default: the one built with this program)\n"
    "  --qt            the host makes a QApplication, which the library then uses\n"
    "  --core          the host makes a QCoreApplication (no widgets)\n"
    "  -h, --help      this text\n"
    "  --version       the program's version\n";

struct HostOptions {
    QString library = QStringLiteral(PARLONE_DEFAULT_LIBRARY);
    bool widgets = false;
    bool core = false;
};

// --help, -h and --version are answered, and anything else unknown refused, before the library is
// loaded. Returns the exit status when the program is to end now, -1 when it is to run.
int ReadOptions(int argc, char** argv, HostOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (quorvex::AnswerHelpOrVersion(argument, "parlone_host", kUsage)) return 0;
        if (argument == "--library" && i + 1 < argc) {
            options.library = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == "--library") {
            std::cerr << "parlone_host: --library needs a path (see --help)\n";
            return quorvex::kBadArguments;
        } else if (argument == "--qt") {
            options.widgets = true;
        } else if (argument == "--core") {
            options.core = true;
        } else {
            std::cerr << "parlone_host: unknown " << (argument[0] == '-' ? "option " : "argument ") << argument
                      << " (see --help)\n";
            return quorvex::kBadArguments;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    const int answered = ReadOptions(argc, argv, options);
    if (answered >= 0)
        return answered;
    std::unique_ptr<QCoreApplication> app;
    if (options.widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else if (options.core)
        app = std::make_unique<QCoreApplication>(argc, argv);
    ParloneExports exports;
    if (!LoadParlone(options.library, exports))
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
