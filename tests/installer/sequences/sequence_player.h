#pragma once
// A machine of two or three products of this installer in a temporary root, and the steps a sequence is
// made of, each played in a forked child of this process as the setup programs would play it: under
// the setup lock, and ended at a change when it is a kill. After every step what the root holds is held
// against the reference model.

#include "reference_model.h"

#include "installer/model/InstallSequence.h"
#include "tests/installer/model/install_fixture.h"

#include <functional>
#include <random>

namespace sequences {

using installer_test::TempDir;

class FilesHeld;

// The products' signed setups, made once.
class Setups {
public:
    // count products; with sameNames the first two name the same launchers and unit.
    explicit Setups(int count, bool sameNames = false);
    const std::vector<std::string>& Names() const { return names_; }
    // The product whose names the product's launchers and unit carry.
    const std::string& NamesOf(const std::string& product) const { return namesOf_.at(product); }
    // The setup of the product's version (1, or the newer 2).
    std::string FolderOf(int product, int version = 1) const;
    const std::string& PublicKey() const { return key_.publicKey; }

private:
    std::string SetupName(int product, int version) const;

    TempDir dir_;
    installer_test::TestKey key_;
    std::vector<std::string> names_;
    std::map<std::string, std::string> namesOf_;
};

struct Step {
    enum Kind {
        kInstall,
        kKillInstall,    // killed after change `at`
        kDieAtTheEnd,    // killed as its install is about to stand
        kKillUninstall,  // killed after change `at`
        kRecover,        // the product's setup starts, finishes the dead runs it can, and is cancelled
        kUninstall,      // from the product's menu entry
        kChoose,         // the user's own handler for the links; empty: the line removed
        kUnreadable,     // the product's journals made unreadable: a newer installer's (at 1), or their folder
                         // opened to others (at 0)
        kReadable,
        kSecondSession,  // another setup tried while the install holds the lock, paused after change `at`
    };
    Kind kind = kInstall;
    int product = 0;
    int at = 0;
    std::string handler;
    int version = 1;  // of an install: 2 is the newer one, an upgrade where the product stands
};

std::string Describe(const Step& step, const std::vector<std::string>& names);

class Player {
public:
    // A fresh root whose list names initialLine for the links (none when empty).
    Player(const Setups& setups, const std::string& initialLine);

    // Plays the step and checks the root; the first fault found, empty when none.
    std::string Play(const Step& step);
    // Every journal readable, every dead run finished, every product uninstalled: nothing left but the
    // user's last choice. The first fault found.
    std::string End(std::mt19937& random);
    // Whether the last install step's product stood installed.
    bool LastInstallStood() const { return lastStood_; }
    // Whether the last setup step was ended at its change.
    bool LastKilled() const { return lastKilled_; }
    // An install refused (two products of the same names) is no fault.
    void AllowRefusals() { refusalsAllowed_ = true; }
    const ReferenceModel& Model() const { return model_; }
    const std::string& Root() const { return root_; }

    // The changes the first product's whole runs make: its install on a fresh root, its uninstall, and its
    // upgrade to the newer version.
    struct Changes {
        int install = 0;
        int uninstall = 0;
        int upgrade = 0;
    };
    static Changes CountChanges(const Setups& setups);

private:
    struct Result {
        bool killed = false;
        int status = 0;  // -1: the child did not end by itself
        std::string report;
    };
    enum class Arm { kNone, kEnd, kPause, kCount };
    // Runs op in a child that holds the setup lock; armed as asked. whilePaused runs in this process
    // while the child waits at its change.
    Result InChild(const std::function<int(std::string&)>& op, Arm arm = Arm::kNone, int at = 0,
                   const std::function<std::string()>& whilePaused = {});

    int Install(int product, int version, std::string& report, bool dieAtTheEnd = false);
    // The product's setup of the version, loaded as the setup program loads it.
    bool LoadSetup(iInstallStruct::Model& model, int product, int version, std::string& report) const;
    int Recover(int product, std::string& report);
    int Uninstall(int product, std::string& report);
    std::string Journal(int product) const;
    bool LeftoversOf(int product) const;
    bool Readable(int product) const { return !model_.Of(setups_.Names()[product]).unreadable; }
    void NoteFinishedDeadRuns();
    void AfterInstall(int product, int version, const Result& result, const FilesHeld& before);
    void AfterUninstall(int product, const Result& result);
    // The root against the model; the first fault found.
    std::string Check();
    // The records of the registry file against the model; the faults found.
    std::string CheckRecords();
    std::string RecordFaults(RegistryStore& machine) const;

    const Setups& setups_;
    TempDir dir_;
    std::string root_;
    std::string initialList_;
    std::map<std::string, std::string> initialTree_;
    ReferenceModel model_;
    bool lastStood_ = false;
    bool lastKilled_ = false;
    int recordsRead_ = 0;
    // A setup was killed as it took away the notes of folders left to no one: the registry file of those
    // notes and their empty folders stay until the next setup's start.
    bool notesLeft_ = false;
    bool refusalsAllowed_ = false;
    // The journal files made a newer installer's, as they were before.
    std::map<std::string, std::string> madeNewer_;
};

}  // namespace sequences
