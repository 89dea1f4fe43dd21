/*
 * Passes main's argument array straight through, copying nothing.
 */
#include "platform/command_line.h"

// The count stays untouched, as main's already matches `argv`.
char** command_line_words(int&, char** argv) { return argv; }
