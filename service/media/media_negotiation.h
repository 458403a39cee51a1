#pragma once
// The media descriptions the service offers and the transport and codec it picks from an offer.
// "udp/rtp" is plain RTP, "udp" the four-byte counter framing.

#include "service/protocol/MediaInfoList.h"

#include <string>
#include <vector>

namespace quorvex {

// The service's own offer: both transports, then its codecs, fresh on each call. Codecs the voice
// engine cannot run are neither offered nor chosen.
MediaInfoList supported_media_list();

// The offered entries, in offered order, that equal one of the service's own entries exactly.
MediaInfoList filter_supported_media(const MediaInfoList& offered);

// The best name by rank; among names of the same best rank the last offered wins. A name outside the
// order ranks with the best. An empty list gives "udp" and "NULL" respectively.
std::string choose_transport(const std::vector<std::string>& names);
std::string choose_codec(const std::vector<std::string>& names, bool isac_first);

}  // namespace quorvex
