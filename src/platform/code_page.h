// The character set of the list's text.
#pragma once

#include <string>

/// Called once the list is open and its first bytes were looked at: the
/// list's text is UTF-8 when `utf8_marked` (it began with a UTF-8 byte-order
/// mark), else in the board's code page. The platform converts what it
/// must; where names are bytes to the system, nothing is.
void use_list_code_page(bool utf8_marked);

/// `text`, as typed on the command line, in the list's character set, so
/// that it can be compared with the list's bytes: on Windows converted from
/// UTF-8, where a character that the list's code page lacks becomes a NUL
/// byte, which no list line holds (a user name or a start path with such a
/// character matches nothing, rather than a look-alike, "u" for "ü", that
/// may name another user); elsewhere as it stands.
std::string in_list_code_page(const std::string& text);
