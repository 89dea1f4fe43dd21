// Error reports on standard error, in the form of perror.
#pragma once

#include <string_view>

/// Writes `label`, ": ", the system's text for errno and a line feed to
/// standard error, in one write. Leaves errno as it was.
void report_error(std::string_view label);

/// Makes an allocation that cannot be satisfied end the program with a
/// one-line message on standard error and exit code 3.
void install_out_of_memory_handler();
