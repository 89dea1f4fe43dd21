// On POSIX systems the command line, the list and the file system all
// speak bytes: nothing is converted.
#include "platform/code_page.h"

void use_list_code_page(RunOptions&, bool) {}
