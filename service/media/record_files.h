#pragma once
// Names of the local recording files of a call and of the agent-id prompts. Parts of a path that come
// from an agent id or a name are checked, so that no such path leaves its folder.

#include <string>

namespace quorvex {

// The base name with each of \ / : * ? < > | and every control character replaced by '-'.
std::string clean_record_base_name(const std::string& base);

// rec_path + "/RecordFiles/" + agent id + "/" + date ("YYYY-MM-DD"); empty when the agent id is not a
// safe path component.
std::string local_record_folder(const std::string& rec_path, const std::string& agent_id, const std::string& date);

struct local_record_names {
    std::string mixed;  // both sides: <base>_<hhmmss>.wav
    std::string local;  // the agent's side: <base>_<hhmmss>_local.wav
    std::string net;    // the far end's side: <base>_<hhmmss>_net.wav
};

local_record_names make_local_record_names(const std::string& folder, const std::string& clean_base,
                                           const std::string& hhmmss);

// <data folder>/AgentIDPlaySource/<name>; empty when the name is not a safe path component.
std::string agent_id_prompt_path(const std::string& data_dir, const std::string& name);

}  // namespace quorvex
