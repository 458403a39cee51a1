#pragma once
// The documents the control exchanges with the monitor centre and the monitor server, as bytes in
// the peers' code page: the centre request, the twelve Subscribe and Cancel requests, the centre's
// answer, and the splitting of a received frame into the documents it carries.

#include <string>
#include <vector>

namespace vigilox {

// Every document the control writes starts with this declaration (41 bytes).
extern const char kDeclaration[];

std::string CentreRequest();

// A Subscribe (subscribe true) or Cancel document with its action code. The values are escaped for
// an attribute; a plain value stands exactly as the page passed it.
std::string RequestDocument(bool subscribe, int action, const std::string& corp, const std::string& para1);

std::string EscapeAttribute(const std::string& value);

// What the centre's answer holds. found is false when it is not XML, or has no MCenter element among
// its top-level nodes, or no Info child; names are matched without regard to case.
struct CentreAnswer {
    bool found = false;
    std::string action;
    std::string server_ip;
    std::string server_port;
};
CentreAnswer ParseCentreAnswer(const std::string& text);

// The documents of one frame, each starting at a declaration found 40 or more characters after the
// previous one; text before the first stays with the first.
std::vector<std::string> SplitDocuments(const std::string& text);

}  // namespace vigilox
