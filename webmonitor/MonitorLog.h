#pragma once
// The control's log for support staff: one line per request, send, centre answer and delivered
// document, in a folder per day under the user's log folder.

#include <string>

namespace vigilox {

// Appends "<time> <text>" to folder/file_name; an empty name or text writes nothing. The entry is lost
// without notice when the file cannot be opened, as a log must never stop the control.
void WriteMonitorLog(const std::string& folder, const std::string& file_name, const std::string& text);

// Makes every level of the folder path; true when it names a folder afterwards.
bool CreateFolderTree(const std::string& path);

// "2016-05-27 09:05:03" in local time.
std::string FormatLogTime();

// The user's private log folder: the data folder followed by "/log/".
std::string GetCommonLogFolder();

// The day folder of a control made now: GetCommonLogFolder() + "YYYY-MM-DD/".
std::string DayLogFolder();

constexpr char kMonitorLogFile[] = "WebMonitor.log";

}  // namespace vigilox
