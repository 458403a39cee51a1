/*
 * Keeps settings in memory over two copies of an ini file and writes back only what was changed.
 * The getters go through find, which tries the loaded sections first and the default copy after
 * that. The setters end in set_value, which records a value twice: in sections_, so that later
 * reads see it, and in changes_, which save merges into a fresh read of the file.
 */
#include "service/foundation/ini_file.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "service/foundation/Logging.h"
#include "service/foundation/folders.h"

#include <cerrno>
#include <mutex>
#include <sstream>

namespace quorvex {
namespace {

const char* const kLockName = "ORVANTEL_CLIENT_ENVFILE_MUTEX";
const char* const kFileName = "/Config.ini";
constexpr mode_t kNewFileMode = 0600;

const std::string* find_in(const ini_sections& sections, const std::string& section, const std::string& key)
{
    const auto s = sections.find(section);
    if (s == sections.end()) return nullptr;
    const auto k = s->second.keys.find(key);
    return k == s->second.keys.end() ? nullptr : &k->second;
}

template <typename T>
T parse(const std::string* text)
{
    // Reading stops at the first character that does not fit, so "12abc" gives 12. A number out of
    // range fails and gives 0, as "70000" does for int16_t. For bool only the numbers 0 and 1 are
    // read: "true" gives false.
    T value{};
    if (!text) return T{};
    std::istringstream in(*text);
    return (in >> value) ? value : T{};
}

}  // namespace

ini_file::ini_file() : ini_file(get_config_dir() + kFileName, get_program_dir() + kFileName) {}

ini_file::ini_file(std::string data_path, std::string default_path) : default_path_(std::move(default_path))
{
    platform::named_mutex env_lock(platform::folder_of(data_path), kLockName);
    std::lock_guard<platform::named_mutex> hold(env_lock);
    // load takes no lock itself; it is held around the call here, so that the read does not meet
    // another process's save.
    load(data_path);
}

ini_file::~ini_file() { save(file_name_); }

int ini_file::load(const std::string& path)
{
    // Cleared before the read: after a failure the object is empty, unsaved changes are gone, and
    // path is already the file that the destructor saves to.
    sections_.clear();
    changes_.clear();
    file_name_ = path;
    std::string text;
    if (platform::read_file(path, text) != 0) return -1;
    parsed_ini parsed = parse_ini(text);
    if (parsed.lossy) LOG_WARN << "ini_file: key lines outside any section are ignored in " << path;
    sections_ = std::move(parsed.sections);
    return 0;
}

int ini_file::save(const std::string& path)
{
    if (changes_.empty()) return 0;

    platform::named_mutex env_lock(platform::folder_of(path), kLockName);
    if (!env_lock.lock()) {
        // Without the lock another process may rewrite the file at the same moment.
        LOG_ERROR << "ini_file: cannot take the lock " << env_lock.path() << ", changes to " << path << " not saved";
        return -1;
    }
    std::string text;
    const int error = platform::read_file(path, text);
    // A file that does not exist counts as empty text and is created. Any other error stops the
    // save, since writing then would replace settings that could not be read.
    if (error != 0 && error != ENOENT) {
        LOG_ERROR << "ini_file: cannot read " << path << ", changes not saved";
        return -1;
    }
    // Only this object's changes go in; everything else in the file stays as it is written.
    if (!platform::replace_file(path, edit_ini(text, changes_), kNewFileMode)) {
        LOG_ERROR << "ini_file: cannot write " << path << ", changes not saved";
        return -1;
    }
    // Only after a successful write, so that a failed save can be repeated with the same changes.
    changes_.clear();
    return 0;
}

const std::string* ini_file::find(const std::string& section, const std::string& key)
{
    // A key present with an empty value counts as found and hides the default.
    if (const std::string* value = find_in(sections_, section, key)) return value;
    if (!default_copy_) {
        std::string text;
        // An unreadable default copy is kept as an empty map, so it is not tried again at each
        // miss.
        default_copy_ = platform::read_file(default_path_, text) == 0 ? parse_ini(text).sections : ini_sections{};
    }
    return find_in(*default_copy_, section, key);
}

bool ini_file::get_bool(const std::string& section, const std::string& key) { return parse<bool>(find(section, key)); }

int32_t ini_file::get_int(const std::string& section, const std::string& key)
{
    return parse<int32_t>(find(section, key));
}

int16_t ini_file::get_short(const std::string& section, const std::string& key)
{
    return parse<int16_t>(find(section, key));
}

std::string ini_file::get_string(const std::string& section, const std::string& key)
{
    const std::string* value = find(section, key);
    return value ? *value : "";
}

int ini_file::set_value(const std::string& section, const std::string& key, const std::string& value)
{
    add_section(section);
    sections_[section].keys[key] = value;
    changes_[section][key] = value;
    return 0;
}

int ini_file::set_int(const std::string& section, const std::string& key, int32_t value)
{
    return set_value(section, key, std::to_string(value));
}

void ini_file::add_section(const std::string& name)
{
    if (sections_.count(name)) return;
    sections_[name].name = name;
    // The empty entry makes save write the section's header even if no key is ever set in it.
    changes_[name];
}

}  // namespace quorvex
