/*
 * Gathers the pages of an announcement in one list and swaps the parsed result into another on the
 * last page, so find() answers from the previous announcement until then.
 */
#include "service/session/announced_supervisors.h"

#include <utility>

namespace quorvex {

void announced_supervisors::add_page(const std::string& list, bool last, bool company_wide)
{
    append_talking_agent_entries(list, pending_);
    if (!last) return;
    announced_.clear();
    // The exchange leaves pending_ empty for the next announcement; an entry that does not parse
    // is skipped.
    for (const std::string& entry : std::exchange(pending_, {})) {
        if (auto supervisor = parse_talking_agent(entry, company_wide)) announced_.push_back(std::move(*supervisor));
    }
}

// The pointer goes stale at the next last page or clear().
const talking_agent* announced_supervisors::find(const std::string& name, uint32_t ip, uint16_t port) const
{
    for (const talking_agent& s : announced_) {
        if (s.name == name && s.ip == ip && s.port == port) return &s;
    }
    return nullptr;
}

void announced_supervisors::clear()
{
    pending_.clear();
    announced_.clear();
}

}  // namespace quorvex
