#pragma once
// What finishing the dead runs of setups did, product by product, and how the person is told: one line
// for each product whose earlier setup or uninstall had not ended.

#include "installer/model/FolderSteps.h"
#include "installer/model/RegistryStore.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct DeadRun {
    enum Outcome {
        kInstallUndone,    // an install that had not stood was rolled back
        kInstallFinished,  // an install that stood was finished
        kRemovalFinished,  // an uninstall was finished
        kNotFinished,      // another product's run whose undo met problems
        kLeftAlone,        // another product's run this setup cannot read: left as it is
    };
    std::string product;
    Outcome outcome = kInstallUndone;
    bool installed = false;  // the product stands installed afterwards
    std::string owner;       // kLeftAlone: the user it belongs to, when not this one
    std::string openFolder;  // kLeftAlone: the folder others can write that holds it
    std::string hiddenFolder;  // kLeftAlone: the folder on its way this setup cannot look into (owner's)
    std::string identity;    // kLeftAlone: its journal file (or hidden folder) as it stands (device, inode, change time)
};


// Why the run's journal file cannot be used by this setup, for a DeadRun of kLeftAlone; also when a
// folder on its way cannot be looked into, and whether a run is there cannot be known.
void ExplainLeftAlone(const std::string& file, DeadRun& run);

// The line that tells the person, in the installer's language.
std::string DeadRunText(const DeadRun& run);

// The lines for the person: every run's, but a run left alone is told once, not at every setup while
// it waits; the user's registry file (user) keeps which were told.
std::vector<std::string> LinesToTell(const std::vector<DeadRun>& runs, RegistryStore& user);
