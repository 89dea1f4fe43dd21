// POSIX systems take a file name as bytes: the list's names go to the
// system as they stand, whatever their character set, and so do the
// command line's.
#include "platform/code_page.h"

void use_list_code_page(bool) {}

std::string in_list_code_page(const std::string& text) { return text; }
