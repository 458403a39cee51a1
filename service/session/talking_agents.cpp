/*
 * Reads the talking-agent list in two steps: the list is cut into entries at '|', then each entry
 * is cut at ',' into name, address and port. It also builds the scope text for a query from the
 * login's role and groups.
 */
#include "service/session/talking_agents.h"

#include "service/foundation/Logging.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/conf.h"

#include <sstream>

namespace quorvex {
namespace {

constexpr const char* kEntrySeparator = "|";
constexpr const char* kItemSeparator = ",";
constexpr const char* kCompanyMark = "%^#";
constexpr size_t kItems = 3;

template <class T>
T read_number(const std::string& text)
{
    // Reading stops at the first character that does not fit, so "12ab" gives 12. A value too
    // large for T fails and gives 0: 70000 read as an unsigned short is 0.
    std::istringstream in(text);
    T value = 0;
    if (!(in >> value)) return 0;
    return value;
}

}  // namespace

void append_talking_agent_entries(const std::string& list, std::vector<std::string>& entries)
{
    for (std::string& piece : split_string(list, kEntrySeparator)) {
        if (!piece.empty()) entries.push_back(std::move(piece));
    }
}

std::optional<talking_agent> parse_talking_agent(const std::string& entry, bool company_wide)
{
    std::vector<std::string> items = split_string(entry, kItemSeparator);
    // For the company-wide role "x,bob(1),100,200" loses "x" and parses as bob, 100 and 200. For
    // other roles the four items fail the count below.
    if (company_wide && items.size() == kItems + 1) items.erase(items.begin());
    if (items.size() != kItems) {
        LOG_INFO << "talkingAgentList_ foramt error 1";
        return std::nullopt;
    }
    const size_t bracket = items[0].find('(');
    if (bracket == std::string::npos) {
        LOG_INFO << "talkingAgentList_ foramt error 2";
        return std::nullopt;
    }
    // The name ends before the first bracket. The numbers are not validated: unreadable ones
    // become 0 and the entry is still returned.
    return talking_agent{items[0].substr(0, bracket), string_to_ulong(items[1]), string_to_ushort(items[2])};
}

uint32_t string_to_ulong(const std::string& text) { return static_cast<uint32_t>(read_number<unsigned long>(text)); }

uint16_t string_to_ushort(const std::string& text) { return read_number<unsigned short>(text); }

std::string talking_agent_scope(const conf& c)
{
    if (c.loginSucc.user_role == kCompanyWideRole) return c.corpName + kCompanyMark;
    return c.departmentItems.empty() ? std::string() : c.departmentItems.front();
}

}  // namespace quorvex
