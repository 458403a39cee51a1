#pragma once
// The service's folders, without a trailing separator. None of these creates a folder: start-up creates
// the data folder and its log folder.

#include <string>

namespace quorvex {

std::string get_program_dir();      // the folder of the running program file
std::string get_data_dir();         // the common documents folder followed by "/Orvantel"
std::string get_config_dir();       // the data folder: it holds Config.ini
std::string get_log_dir();          // the data folder followed by "/log"
std::string get_record_files_dir(); // the data folder followed by "/RecordFiles"

// The same results as get_data_dir and get_program_dir, for the callers that use these names.
std::string get_data_folder();
std::string get_program_folder();

}  // namespace quorvex
