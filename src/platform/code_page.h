// The character set of the list's text.
#pragma once

struct RunOptions;

/// Called once the list is open and its first bytes were looked at: the
/// list's text is UTF-8 when `utf8_marked` (it began with a UTF-8 byte-order
/// mark), else in the board's code page. The platform converts what it
/// must; where names are bytes to the system, nothing is.
void use_list_code_page(RunOptions& opts, bool utf8_marked);
