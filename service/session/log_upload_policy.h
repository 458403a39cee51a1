#pragma once
// Where the platform may have the service's logs sent: only to hosts that the site's Config.ini
// names in [LogUpload] AllowedDestinations (";"-separated); none when the key is empty.

#include <string>

namespace quorvex {

// Whether the part after the address's last at sign is one of the allowed hosts, letter case aside.
bool log_upload_destination_allowed(const std::string& address, const std::string& allowed_list);

}  // namespace quorvex
