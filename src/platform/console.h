// The console: standard output for the dialogue, standard input for the
// operator's answers.
#pragma once

#include <string_view>

/// Opens the null device in place of standard input, output or error when
/// one of them is closed at the start. Otherwise the next file the program
/// opens would take its place: the answers would be read from the list
/// file, and the dialogue and the error reports written into the roadmap.
void open_closed_standard_streams();

/// Writes `text` to standard output, unformatted. It is held in a buffer
/// until flush_console, a question's answer or the end of the program.
void write_console(std::string_view text);

/// Makes pending standard output visible. Allocates nothing.
void flush_console();

/// Makes pending standard output visible, then reads exactly one byte of
/// standard input, unbuffered, so that the next answer stays unread.
/// Returns the byte, or -1 at the end of input or on a read error.
int read_answer_byte();
