#pragma once

#include <string>
#include <string_view>

#include "archive/archive_item.h"

namespace qm::qmzip {

// `qmzip list --json`, for scripts: one document
//   {"archive": ..., "comment": ..., "entries": [{...}, ...]}
// with one object per entry: name (the stored name, "/"-separated), size, compressed_size,
// method (the number recorded) and method_name (as the listing shows it), modified (the
// recorded local time, "YYYY-MM-DDTHH:MM:SS"), crc32 (eight hex digits), attributes (the
// listing's d r h s a letters) and external_attributes (the number), directory, encrypted,
// encryption ("none", "classic" or "aes") and comment.
std::string JsonListingStart(std::string_view archive_utf8, std::string_view comment);
// `first` leaves out the separating comma.
void AppendJsonEntry(std::string& out, const archive::ArchiveItem& item, bool first);
std::string JsonListingEnd();

// `text` as a JSON string, quotes included. Control characters (C0, DEL, C1) are escaped as
// \uXXXX; bytes that are no UTF-8 (a comment in a code page) become U+FFFD, so that the
// document is always valid UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace qm::qmzip
