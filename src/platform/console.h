// The console: standard output for the dialogue, standard input for the
// operator's answers.
#pragma once

#include <string_view>

/// Writes `text` to standard output, unformatted.
void write_console(std::string_view text);

/// Makes pending standard output visible, then reads exactly one byte of
/// standard input, unbuffered, so that the next answer stays unread.
/// Returns the byte, or -1 at the end of input or on a read error.
int read_answer_byte();
