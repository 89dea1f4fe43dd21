// The console: standard output for the dialogue, standard input for the
// operator's answers.
#pragma once

#include <string>
#include <string_view>

/// Opens the null device in place of standard input, output or error when
/// one of them is closed at the start. Otherwise the next file the program
/// opens would take its place: the answers would be read from the list
/// file, and the dialogue and the error reports written into the roadmap.
/// A standard output that was closed is remembered as such (see
/// note_standard_output_closed).
void open_closed_standard_streams();

/// Writes `text` to standard output, unformatted. It is held in a buffer
/// until flush_console, a question's answer or the end of the program.
/// Once standard output has failed, nothing more is written to it.
void write_console(std::string_view text);

/// `bytes` as the screen is to show them: a control byte (below 0x20, and
/// 0x7F) in caret notation, "^" and the byte with bit 6 flipped ("^[" for
/// ESC, "^J" for a line feed, "^?" for DEL), so that a name cannot move the
/// cursor or rewrite the screen; every other byte as it is (from 0x80 up
/// they are letters of the list's code page).
std::string shown_bytes(std::string_view bytes);

/// Makes pending standard output visible. A failure is reported with
/// report_standard_output_error. Allocates nothing unless it reports.
void flush_console();

/// Reports, the first time only, that standard output cannot be written:
/// "tvk: standard output: " and the system's text for `error` on standard
/// error. From then on nothing more is written to standard output.
void report_standard_output_error(int error);

/// True once standard output has failed (and been reported).
bool standard_output_failed();

/// Records that standard output was closed when the program started, so
/// that its first write is reported as a bad descriptor rather than going
/// to the null device that holds its place.
void note_standard_output_closed();

/// Reads the answer to one question and returns its byte, or -1 for no
/// answer. Pending standard output is made visible first. At a terminal one
/// typed line answers one question: the answer is the line's first byte (a
/// line feed for a bare Enter), and the rest of the line, through its line
/// feed, is read and dropped. Elsewhere (a pipe, a file) one byte answers
/// one question, except that a line feed directly behind an answer other
/// than a line feed ends that answer: the next call passes over it. So
/// "n" and a line feed declines one question, and a bare line feed is yes.
/// Nothing is read ahead of the answer asked for. Once the end of input or
/// a read error has been met, nothing more is read: every later call
/// returns -1.
int read_answer_byte();

// What each platform provides (console_posix.cpp, ...).

/// True when standard input is a terminal, where input arrives a line at
/// a time.
bool standard_input_is_terminal();

/// Where standard output is a console that takes text in its own terms
/// (Windows), shows `text` there at once, in the list's code page, and
/// returns true. Elsewhere returns false: the bytes are the caller's to
/// write as they are.
bool show_at_console(std::string_view text);

/// With -A and the roadmap sent to the console: makes the console act on
/// the colour sequences for the rest of the run, where it must be told to
/// (Windows); where it cannot, the sequences go out as they are.
/// restore_console_colours puts back what was there before.
void start_console_colours();
void restore_console_colours();

/// Makes pending standard output visible, then reads one byte of standard
/// input, unbuffered. Returns the byte, or -1 at the end of input or on a
/// read error. A typed line ends in a line feed.
int read_standard_input_byte();
