// Whether two file names name one file: the same name spelled another way,
// a symbolic link or a hard link; and whether a name names the file that a
// standard stream writes.
#pragma once

#include <string>

/// True when both names name one existing file, however spelled.
bool same_existing_file(const std::string& a, const std::string& b);

/// The standard streams that a name may lead to.
enum class StandardStream { neither, output, error };

/// Which standard stream already writes the existing file `name` names:
/// standard output is asked first, so a file that both write (a log
/// opened for "2>&1") is standard output's.
StandardStream standard_stream_of(const std::string& name);
