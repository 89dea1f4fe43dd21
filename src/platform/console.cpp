#include "platform/console.h"

#include <cstdio>

void write_console(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void flush_console() { std::fflush(stdout); }
