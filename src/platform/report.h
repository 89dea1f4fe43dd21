// Error reports on standard error, in the form of perror.
#pragma once

#include <string_view>

/// Makes pending standard output visible, then writes `label`, ": ", the
/// system's text for errno and a line feed to standard error, in one
/// write. Control bytes of `label` (a name, say) are shown as shown_bytes
/// shows them. Leaves errno as it was. Counts as a failure of the run
/// (failure_reported), whether or not standard error takes the report.
void report_error(std::string_view label);

/// Makes pending standard output visible, then writes `label`, ": ",
/// `text` and a line feed to standard error, in one write: a report of the
/// program's own, in the form of report_error (control bytes shown as
/// shown_bytes shows them), and a failure of the run as well.
void report_text(std::string_view label, std::string_view text);

/// True once report_error or report_text has reported something: the run
/// then ends with exit code 4.
bool failure_reported();

/// Makes an allocation that cannot be satisfied end the program: pending
/// standard output is made visible, then a one-line message goes to
/// standard error, and the exit code is 3.
void install_out_of_memory_handler();
