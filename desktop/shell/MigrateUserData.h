#pragma once
// The first start after installation copies the user's files from the program folder to the data
// folder; nothing already in the data folder is ever overwritten.

#include <string>

// Makes "<data>/Cookie"; when Config.ini is in the program folder and not in the data folder, copies
// Config.ini, Tambra_Client.ini, resource.xml and the AgentIDPlaySource tree.
void MigrateUserData(const std::string& program_dir, const std::string& data_dir);

// Copies every file and folder below source to destination, keeping files that exist there. Failures
// are passed over.
void CopyFolderRecursive(const std::string& source, const std::string& destination);
