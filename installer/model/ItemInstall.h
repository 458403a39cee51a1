#pragma once
// The operations every item copy goes through.

#include "installer/model/InstallModel.h"

#include <string>
#include <sys/types.h>
#include <vector>

// Creates every missing level of path, oldest first, and journals (when a journal is given) each level
// this call's own mkdir made. True when path is a folder afterwards.
bool CreateDirectoriesJournaled(InstallJournal* journal, const std::string& path, mode_t mode = 0755);

namespace iInstallStruct {

// True when target's folder, with links resolved, lies in folder or below it.
bool TargetInside(const std::string& target, const std::string& folder);

// Installs items in order by the result-code rule (retry repeats, ignore goes on, abort and cancel stop
// with EndInstall(false)). False when the install must stop.
bool RunItemLoop(std::vector<InstallableItem*> items, PathMacros& context, InstallJournal& journal,
                 const std::string& source, const std::string& target, IProcessNotify* notify);

}  // namespace iInstallStruct
