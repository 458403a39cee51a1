#pragma once
// A product to install into a temporary root: a signed payload made here, a notifier that records what
// the install reports and answers as told, and the journal's end as the progress page does it.

#include "installer/model/FolderNotes.h"
#include "installer/model/InstallSequence.h"
#include "installer/model/MimeApps.h"
#include "installer/model/SystemOperations.h"
#include "installer_fixture.h"

#include <QSettings>

#include <functional>
#include <utility>

namespace installer_test {

class RecordingNotify : public IProcessNotify {
public:
    explicit RecordingNotify(iInstallStruct::Model& model) : model_(model) {}
    void BeginProgress(int total) override { this->total = total; }
    void EndInstall(bool success) override
    {
        ends.push_back(success);
        Meanwhile();
        problems = EndInstallJournal(model_, success);
    }
    void StepProgress(int count) override { steps += count; }
    int ReportError(const std::string& text, bool) override
    {
        errors.push_back(text);
        Meanwhile();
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
    // What another program does while the first error question waits, or else before the journal's end.
    std::function<void()> meanwhile;

private:
    void Meanwhile()
    {
        if (meanwhile) std::exchange(meanwhile, nullptr)();
    }

    iInstallStruct::Model& model_;
};

// The script of the test product at a version, with one more file element.
inline std::string Script(const std::string& version, const std::string& extraFile = "", const std::string& name = "Orvantel")
{
    return "<Product Name=\"" + name + "\" Version=\"" + version +
           "\" DefaultDir=\"{ProgramFileDir}\\Orvantel\" DefaultFolder=\"Orvantel\" NeedPathFile=\"true\">"
           "<FileGroup><File Name=\"a.txt\">The first file</File><File Name=\"b.txt\"/>" + extraFile + "</FileGroup>"
           "<FileGroup SubDir=\"files\"><Component Name=\"lib.so\" Version=\"1.V1.0.0\" NeedRegister=\"true\"/>"
           "<Directory Name=\"bin\"/></FileGroup>"
           "<Shell><Folder Name=\"{Folder}\"><ShortCut Name=\"Client\" TargetLocation=\"{TargetDir}\\bin\\x\\run\"/></Folder>"
           "<Desktop><ShortCut Name=\"Client\" TargetLocation=\"{TargetDir}\\bin\\x\\run\"/></Desktop></Shell>"
           "<Servicess><Service Name=\"{TargetDir}\\bin\\x\\run\" ServiceName=\"orvantel-test\"/></Servicess>"
           "</Product>";
}

inline std::vector<ZipEntry> Payload(const std::string& version, const std::string& extraFile = "",
                                     const std::string& name = "Orvantel")
{
    return {{"install.xml", Script(version, extraFile, name)},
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

// The project's own payload, built from the build tree and signed with the build's pinned key, installed
// by model (whose folders are a root's) into its default folder: true when the install stands.
inline bool InstallProjectPayload(iInstallStruct::Model& model, RecordingNotify& notify)
{
    if (!model.Load(ORVANTEL_INSTALLER_SETUP_DIR)) return false;
    model.product.macros.targetDir = model.product.macros.ExpandDefaultDir();
    model.product.macros.folder = "Orvantel";
    return RunInstall(model, notify);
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

// Every value of a registry file by its key and name.
inline std::map<std::string, std::string> HiveValues(const std::string& file)
{
    QSettings store(QString::fromStdString(file), QSettings::IniFormat);
    std::map<std::string, std::string> values;
    for (const QString& key : store.allKeys()) values[key.toStdString()] = store.value(key).toString().toStdString();
    return values;
}

// The values but the notes of folders an undo left to another product's files, which that product's
// last undo takes away with them.
inline std::map<std::string, std::string> HiveValuesButLeftFolders(const std::string& file)
{
    std::map<std::string, std::string> values = HiveValues(file);
    for (auto it = values.begin(); it != values.end();)
        it = it->first.rfind("SOFTWARE/orvantel/folders/", 0) == 0 ? values.erase(it) : std::next(it);
    return values;
}

// What others change meanwhile: the user chooses other default applications, and the installer of
// another product writes its records (its key, its uninstall entry, one more count of the uninstaller).
inline std::string WithTheUsersChoices(const std::string& list)
{
    return WithMimeDefault(WithMimeDefault(list, "application/pdf", "viewer.desktop"), "text/html", "browser.desktop");
}
inline void AnotherProductsRecords(RegistryStore& machine, const TempDir& dir)
{
    const std::string key = "SOFTWARE\\orvantel\\Other";
    const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
    const std::string uninstaller = dir / "root/state/Orvantel/uninst001/uninst";
    ASSERT_TRUE(machine.CreateKey(key) && machine.SetString(key, "path", dir / "root/opt/Other") &&
                machine.SetString(key, "version", "1.V1.0.0"));
    ASSERT_TRUE(machine.CreateKey(entry) && machine.SetString(entry, "DisplayName", "Other") &&
                machine.SetString(entry, "UninstallString", uninstaller));
    ASSERT_TRUE(UpdateSharedFileCount(machine, "uninst", uninstaller, "1.V1.0.0"));
}

// What a registry file holds once another product's records are written into what file held: base.
inline std::map<std::string, std::string> WithAnotherProduct(const TempDir& dir, const std::string& base)
{
    const std::string file = dir / "expected/HKEY_LOCAL_MACHINE.ini";
    WriteAll(file, base);
    RegistryStore machine(file);
    AnotherProductsRecords(machine, dir);
    std::map<std::string, std::string> values = HiveValues(file);
    fs::remove_all(dir / "expected");
    return values;
}

inline std::vector<std::string> RegistryKeys(const TempDir& dir)
{
    QSettings store(QString::fromStdString(dir / "root/registry/HKEY_LOCAL_MACHINE.ini"), QSettings::IniFormat);
    std::vector<std::string> keys;
    for (const QString& key : store.allKeys()) keys.push_back(key.toStdString());
    return keys;
}

}  // namespace installer_test
