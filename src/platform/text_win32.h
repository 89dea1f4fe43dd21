// Text on Windows, between the bytes the program handles and the wide
// characters the system's calls take. The command line's words, and so
// the file names, are held in UTF-8, which keeps every character typed;
// the list's bytes are in the list's code page: the OEM code page, or
// UTF-8 for a list that begins with a UTF-8 byte-order mark.
#pragma once

#include <string>
#include <string_view>

/// The code page of the list's bytes: CP_OEMCP until use_list_code_page
/// says otherwise.
unsigned list_code_page();

/// `bytes` in `code_page` as wide characters; a sequence that the code
/// page lacks becomes its default character.
std::wstring wide_from(unsigned code_page, std::string_view bytes);

/// `wide` as bytes in `code_page`. A character that the code page lacks,
/// and one it has only as a best-fit look-alike, becomes `missing`.
std::string bytes_from(unsigned code_page, std::wstring_view wide, char missing = '?');
