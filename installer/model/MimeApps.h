#pragma once
// The default applications of a "mimeapps.list" (its [Default Applications] group, one "type=handler"
// line per MIME type), read and changed as xdg-mime does.

#include <string>

// The handler named for type, or an empty text when there is none.
std::string MimeDefault(const std::string& text, const std::string& type);
// The text with handler as type's default; an empty handler removes the line.
std::string WithMimeDefault(const std::string& text, const std::string& type, const std::string& handler);
// True when the text holds nothing but blank lines: a comment or a group header is someone's.
bool HoldsNothing(const std::string& text);
