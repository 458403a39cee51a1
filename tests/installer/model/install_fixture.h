#pragma once
// A product to install into a temporary root: a signed payload made here, a notifier that records what
// the install reports and answers as told, and the journal's end as the progress page does it.

#include "installer/model/InstallSequence.h"
#include "installer_fixture.h"

#include <QSettings>

#include <functional>

namespace installer_test {

class RecordingNotify : public IProcessNotify {
public:
    explicit RecordingNotify(iInstallStruct::Model& model) : model_(model) {}
    void BeginProgress(int total) override { this->total = total; }
    void EndInstall(bool success) override
    {
        ends.push_back(success);
        problems = EndInstallJournal(model_, success);
    }
    void StepProgress(int count) override { steps += count; }
    int ReportError(const std::string& text, bool) override
    {
        errors.push_back(text);
        if (answers.empty()) return kAbort;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetDescriptionText(const std::string& text) override { descriptions.push_back(text); }
    void BeginFinishing() override { finishing = true; }
    bool IsCancelled() override { return cancelAt >= 0 && steps >= cancelAt; }

    int total = -1;
    int steps = 0;
    int cancelAt = -1;
    bool finishing = false;
    std::vector<int> answers;
    std::vector<bool> ends;
    std::vector<std::string> errors, statuses, descriptions, problems;

private:
    iInstallStruct::Model& model_;
};

// The script of the test product at a version; "missing" names a file the payload lacks.
inline std::string Script(const std::string& version, const std::string& extraFile = "")
{
    return "<Product Name=\"Orvantel\" Version=\"" + version +
           "\" DefaultDir=\"{ProgramFileDir}\\Orvantel\" DefaultFolder=\"Orvantel\" NeedPathFile=\"true\">"
           "<FileGroup><File Name=\"a.txt\">The first file</File><File Name=\"b.txt\"/>" + extraFile + "</FileGroup>"
           "<FileGroup SubDir=\"files\"><Component Name=\"lib.so\" Version=\"1.V1.0.0\" NeedRegister=\"true\"/>"
           "<Directory Name=\"bin\"/></FileGroup>"
           "<Shell><Folder Name=\"{Folder}\"><ShortCut Name=\"Client\" TargetLocation=\"{TargetDir}\\bin\\x\\run\"/></Folder>"
           "<Desktop><ShortCut Name=\"Client\" TargetLocation=\"{TargetDir}\\bin\\x\\run\"/></Desktop></Shell>"
           "<Servicess><Service Name=\"{TargetDir}\\bin\\x\\run\" ServiceName=\"orvantel-test\"/></Servicess>"
           "</Product>";
}

inline std::vector<ZipEntry> Payload(const std::string& version, const std::string& extraFile = "")
{
    return {{"install.xml", Script(version, extraFile)},
            {"a.txt", "a " + version},
            {"b.txt", "b " + version},
            {"old.txt", "only in some scripts"},
            {"uninst", "#!/bin/sh\n", Z_DEFLATED, 0100755},
            {"files/lib.so", "library " + version},
            {"files/bin/x/run", "#!/bin/sh\necho " + version + "\n", Z_DEFLATED, 0100755},
            {"files/bin2/other.txt", "not part of bin"}};
}

// A setup folder of its own: the signed payload.
inline std::string MakeSetup(const TempDir& dir, const TestKey& key, const std::vector<ZipEntry>& payload,
                             const std::string& name)
{
    const std::string setup = dir / name;
    fs::create_directories(setup);
    MakeZip(setup + "/data.idt", payload);
    key.Sign(setup + "/data.idt");
    return setup;
}

// One installer run from a setup folder of its own into the root's folders, the product into target.
struct InstallRun {
    iInstallStruct::Model model;
    RecordingNotify notify{model};

    InstallRun(const TempDir& dir, const TestKey& key, const std::vector<ZipEntry>& payload, const std::string& name,
               const std::string& target = "root/opt/Orvantel")
        : model(SystemFolders::Below(dir / "root"))
    {
        model.publicKey = key.publicKey;
        model.Load(MakeSetup(dir, key, payload, name));
        model.product.macros.targetDir = dir / target;
        model.product.macros.folder = "Orvantel";
    }
    bool Install() { return RunInstall(model, notify); }
};

inline std::vector<std::string> RegistryKeys(const TempDir& dir)
{
    QSettings store(QString::fromStdString(dir / "root/registry/HKEY_LOCAL_MACHINE.ini"), QSettings::IniFormat);
    std::vector<std::string> keys;
    for (const QString& key : store.allKeys()) keys.push_back(key.toStdString());
    return keys;
}

}  // namespace installer_test
