// POSIX systems take a file name as bytes: the list's names go to the
// system as they stand, whatever their character set.
#include "platform/code_page.h"

void use_list_code_page(RunOptions&, bool) {}
