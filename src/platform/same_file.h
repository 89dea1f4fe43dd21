// Whether two file names name one file: the same name spelled another way,
// a symbolic link or a hard link.
#pragma once

#include <string>

/// True when both names name one existing file, however spelled.
bool same_existing_file(const std::string& a, const std::string& b);
