#pragma once
// Config.ini: the agent's settings, shared by the service and the desktop. An object reads the data copy
// when it is made; a key missing there is looked up in the default copy that the installation puts in
// the program folder. Changes stay in the object until it ends; then, under the lock beside the file
// that the desktop takes too (so every session of the user meets it), the file is read again and only
// the changed keys are written into it, so that an object never undoes what another saved meanwhile.

#include "service/foundation/ini_text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorvex {

class ini_file {
public:
    using section = ini_section;

    ini_file();  // the data copy "<data folder>/Config.ini", the default copy "<program folder>/Config.ini"
    ini_file(std::string data_path, std::string default_path);
    ~ini_file();
    ini_file(const ini_file&) = delete;
    ini_file& operator=(const ini_file&) = delete;

    // Reads the file into the object in place of what it held, and makes it the file that the object
    // saves to. -1 when the file cannot be read.
    int load(const std::string& path);
    // Writes the changes made since the last load or save into the file at path; 0 also when there is
    // nothing to write, -1 when the file could not be written.
    int save(const std::string& path);

    // A key in neither copy, or a value that does not parse, gives 0 (false); a missing text is empty.
    bool get_bool(const std::string& section, const std::string& key);
    int32_t get_int(const std::string& section, const std::string& key);
    int16_t get_short(const std::string& section, const std::string& key);
    std::string get_string(const std::string& section, const std::string& key);

    int set_value(const std::string& section, const std::string& key, const std::string& value);
    int set_int(const std::string& section, const std::string& key, int32_t value);
    void add_section(const std::string& name);  // an existing section is kept as it is

private:
    const std::string* find(const std::string& section, const std::string& key);

    ini_sections sections_;
    std::string file_name_;
    std::string default_path_;
    std::optional<ini_sections> default_copy_;  // read at the first key the data copy lacks
    std::map<std::string, std::map<std::string, std::string>> changes_;  // section -> changed keys
};

}  // namespace quorvex
