/*
 * Derives the service's folders from two platform lookups, the program folder and the data folder;
 * the rest are one of these or a fixed subfolder of the data folder.
 */
#include "service/foundation/folders.h"

#include "platform/folders.h"

namespace quorvex {

std::string get_program_dir() { return platform::program_dir(); }
std::string get_data_dir() { return platform::data_dir(); }
std::string get_config_dir() { return get_data_dir(); }
std::string get_log_dir() { return get_data_dir() + "/log"; }
std::string get_record_files_dir() { return get_data_dir() + "/RecordFiles"; }
std::string get_data_folder() { return get_data_dir(); }
std::string get_program_folder() { return get_program_dir(); }

}  // namespace quorvex
