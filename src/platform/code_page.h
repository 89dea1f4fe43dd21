// The code page of the board's list, where the system's text is not bytes.
#pragma once

struct RunOptions;

/// Called once the list is open and its first bytes are known: tells the
/// platform which code page the list's bytes are in, and brings the
/// options that must match the list's bytes (-a, -f) into that code page.
/// `utf8_marked`: the list begins with a UTF-8 byte-order mark. On POSIX
/// systems, where names are bytes, it does nothing.
void use_list_code_page(RunOptions& opts, bool utf8_marked);
