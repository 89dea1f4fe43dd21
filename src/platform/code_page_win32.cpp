// Windows: the list's names as they reach the system.
#include "platform/code_page.h"

void use_list_code_page(RunOptions&, bool) {}
