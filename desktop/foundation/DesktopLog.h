#pragma once
// The desktop's plain text log: each line is appended by one call that opens the file, writes one
// time-stamped line and closes it again. The log folder of the day and its file name are the caller's;
// nearly every caller writes to g_LogDir and kGuiLogFile through WriteGuiLog. Folders are made private
// to the user, files readable by the owner only.

#include <string>

constexpr const char* kGuiLogFile = "Orvantel_GUI.log";

// Appends "<GetLogTimestamp()> <message>" and a line feed to folder/file, making the folder first. An
// empty folder, file name or message writes nothing; a failure is silent.
void WriteLogLine(const std::string& folder, const std::string& file, const std::string& message);

// The local date and time as "YYYY-MM-DD hh:mm:ss".
std::string GetLogTimestamp();

// WriteLogLine to g_LogDir and kGuiLogFile.
void WriteGuiLog(const std::string& message);
