// A second installer process for the tests that kill one part-way. It installs the signed payload of
// its setup folder into a root laid out as the tests' installs are; at every report of the install it
// says which on stdout and waits for a line on stdin before it goes on. Errors are answered Abort. With
// the change_stops library loaded it stops the same way after every change it makes to the file system.
//   install_runner <setup folder> <root> <target folder> <payload key, hex> <language package>

#include "desktop/foundation/ResourceLoader.h"
#include "installer/model/InstallSequence.h"

#include <iostream>

namespace {

void Pause(const std::string& what)
{
    std::cout << what << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

class PausingNotify : public IProcessNotify {
public:
    explicit PausingNotify(iInstallStruct::Model& model) : model_(model) {}
    void BeginProgress(int) override { Pause("begin"); }
    void EndInstall(bool success) override
    {
        Pause(success ? "end" : "undo");
        EndInstallJournal(model_, success);
    }
    void StepProgress(int) override { Pause("step"); }
    int ReportError(const std::string& text, bool) override
    {
        std::cerr << "install_runner: " << text << std::endl;
        return kAbort;
    }
    void SetStatusText(const std::string&) override {}
    void SetDescriptionText(const std::string&) override {}
    void BeginFinishing() override { Pause("finishing"); }
    bool IsCancelled() override { return false; }

private:
    iInstallStruct::Model& model_;
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) return 2;
    if (ResourceLoader::GetInstance().Load(argv[5]) < 0) return 2;
    iInstallStruct::Model model(SystemFolders::Below(argv[2]));
    model.publicKey = FromHex(argv[4]);
    if (!model.Load(argv[1])) return 2;
    model.product.macros.targetDir = argv[3];
    model.product.macros.folder = "Orvantel";
    PausingNotify notify(model);
    return RunInstall(model, notify) ? 0 : 1;
}
