// What ends a Windows console program from outside during the write of a
// roadmap (Ctrl-C, Ctrl-Break, closing the console window, logging off,
// shutting down): the console control handler that roadmap_file_win32.cpp
// installs, declared here for its test, which calls it as the system
// would.
#pragma once

#include <windows.h>

/// Marks the unfinished roadmap file, if one is open, for deletion and ends
/// the program with STATUS_CONTROL_C_EXIT, as the system's own handler
/// ends it; with none open, returns FALSE, and the next handler (the
/// system's) ends the program.
BOOL WINAPI end_roadmap_on_console_event(DWORD event);
