/*
 * Builds recording and prompt paths as plain strings, without touching the disk. An empty result
 * means a component was refused, so callers must test for it before adding to the path.
 */
#include "service/media/record_files.h"

#include "service/foundation/string_utils.h"

#include <algorithm>
#include <cstring>

namespace quorvex {
namespace {

constexpr const char* kForbidden = "\\/:*?<>|";
constexpr char kReplacement = '-';

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative where char is signed
// and passing for control characters.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

std::string clean_record_base_name(const std::string& base)
{
    std::string clean = base;
    for (char& c : clean) {
        // strchr also finds the terminating zero, hence the guard; is_control catches '\0'
        // instead. "a/b:c" becomes "a-b-c".
        if ((c != '\0' && std::strchr(kForbidden, c)) || is_control(c)) c = kReplacement;
    }
    return clean;
}

std::string local_record_folder(const std::string& rec_path, const std::string& agent_id, const std::string& date)
{
    if (!is_safe_path_component(agent_id)) return {};
    return rec_path + "/RecordFiles/" + agent_id + "/" + date;
}

local_record_names make_local_record_names(const std::string& folder, const std::string& clean_base,
                                           const std::string& hhmmss)
{
    const std::string stem = folder + "/" + clean_base + "_" + hhmmss;
    return {stem + ".wav", stem + "_local.wav", stem + "_net.wav"};
}

std::string agent_id_prompt_path(const std::string& data_dir, const std::string& name)
{
    if (!is_safe_path_component(name)) return {};
    return data_dir + "/AgentIDPlaySource/" + name;
}

}  // namespace quorvex
