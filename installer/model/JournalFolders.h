#pragma once
// The folders that hold a product's journal file, made and taken away in one step each. Folders that do
// not exist yet are made under a stand-in name and take their names only once the journal inside names
// them; at the end of an undo the journal file and the folders it made go together under a stand-in
// name. A run that dies in between leaves a stand-in, never a folder that no journal names (a later run
// would have to guess whether it was there before).

#include "installer/model/FolderSteps.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/SystemFolders.h"

#include <cstdint>
#include <string>
#include <vector>

// True when the journal lies in the machine's state folder (stateFolder): the install it belongs to is
// the machine's. Both paths are compared resolved (relative names, ".", "..", "//" and links), so that
// no spelling of the machine's journal passes for a user's.
bool IsMachineJournal(const std::string& journalPath,
                      const std::string& stateFolder = SystemFolders::FromEnvironment(true).windows);

// True when the action made one of the folders that hold file (its folder or one above).
bool HoldsJournalFile(const iInstallStruct::Action& action, const std::string& file);

// Opens the journal's write-through file at file, making the folders missing on its way (mode 0700),
// each journaled in it first, after the run's number (see RunNumbers.h).
bool OpenJournalFile(InstallJournal& journal, const std::string& file, uint32_t run, std::string& error);

// The journal is undone but for the folders that hold its file: the file goes, and with it, in one step,
// the folders the journal made that hold nothing else. Closes the journal's file.
void RemoveJournalFile(InstallJournal& journal, const std::string& file);

// The folders the journal made on the way to file (the product's folder, the state folder) that hold
// more than the way down to it: another product's files keep them when the file goes.
std::vector<std::string> FoldersHeldByOthers(const InstallJournal& journal, const std::string& file);

// The products that may have journal files below stateFolder, or dead runs' stand-ins on their way:
// every folder in it, and the product each stand-in there or above it is named after.
std::vector<std::string> JournalProducts(const std::string& stateFolder);


// True while another run holds the journal file open.
bool JournalInUse(const std::string& file);

// True when a run that died while making or taking away the folders of the journal file left a stand-in.
bool StandInsOnTheWay(const std::string& file);

// Takes away what a run that died while making or taking away the folders of the journal files left:
// files are the journal files that may stand in those folders; found tells whether there was any. False
// when a run is at it now.
bool RemoveDeadStandIns(const std::vector<std::string>& files, std::vector<std::string>& problems, bool& found);
