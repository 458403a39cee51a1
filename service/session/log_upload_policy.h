#pragma once
// Where the platform may have the service's logs sent: anywhere, unless the site's Config.ini
// restricts it to the hosts it names in [LogUpload] AllowedDestinations (";"-separated).

#include <string>

namespace quorvex {

// True for an empty list; else whether the part after the address's last at sign is one of the
// listed hosts, letter case aside. The address's own form is the uploader's to check.
bool log_upload_destination_allowed(const std::string& address, const std::string& allowed_list);

}  // namespace quorvex
