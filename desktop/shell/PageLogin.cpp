/*
 * Splits a page's text at "|" and returns at the first check that settles the outcome; whatever
 * was set before that return stays in the result.
 */
#include "desktop/shell/PageLogin.h"

#include "desktop/foundation/Utilities.h"
#include "service/foundation/Spliter.h"

#include <vector>

namespace {

constexpr const char* kSeparator = "|";
constexpr const char* kBoundPhone = "1";
// The decoding works in buffers of this size: a longer text is no login.
constexpr size_t kMaxDecoded = 1024;

std::vector<CSpliter> pieces(const std::string& text) { return CSpliter(text, kSeparator, "", "").children; }

}  // namespace

PageLogin ParseWebLogin(const std::string& text, const std::string& default_password)
{
    PageLogin p;
    if (text.empty()) return p;
    // Set before the checks, so NoDefault also carries a login type of 0.
    p.set_type = true;
    const std::vector<CSpliter> fields = pieces(text);
    if (fields.size() == 1 && default_password.empty()) {
        p.outcome = PageLogin::NoDefault;
        return p;
    }
    p.outcome = PageLogin::Login;
    if (fields.size() > 3) return p;
    p.fill = true;
    p.account = fields[0].value;
    p.password = fields.size() == 1 ? default_password : fields[1].value;
    if (fields.size() == 3 && fields[2].value == kBoundPhone) p.login_type = 1;
    return p;
}

PageLogin ParseWebLoginS(const std::string& coded, const std::string& token)
{
    PageLogin p;
    if (coded.empty()) return p;
    if (token.empty()) {
        p.outcome = PageLogin::NoToken;
        return p;
    }
    p.set_type = true;
    p.outcome = PageLogin::NoMatch;
    // An upper bound of the decoded size, tested before decoding: 1364 characters give 1023 and
    // pass, 1368 give 1026 and end as NoMatch.
    if (coded.size() / 4 * 3 >= kMaxDecoded) return p;
    const std::vector<CSpliter> fields = pieces(DecodeLegacySavedPassword(coded));
    // The size test must come first, as it guards fields[2]; fields after the third are ignored.
    if (fields.size() < 3 || fields[2].value != token) return p;
    p.outcome = PageLogin::Login;
    p.fill = true;
    p.account = fields[0].value;
    p.password = fields[1].value;
    return p;
}
