// The board's bytes and the system's wide characters on Windows. Disk
// paths in a list are bytes in the board's code page, which on DOS was the
// OEM code page; they reach the system as wide characters converted from
// that code page, never through the ANSI one.
#pragma once

#include <string>
#include <string_view>

/// `bytes`, read in the OEM code page, as wide characters. Every byte
/// converts; a sequence that the code page lacks becomes its default
/// character.
std::wstring wide_from_oem(std::string_view bytes);

/// `wide` as bytes in the OEM code page; a character that the code page
/// lacks becomes its default character.
std::string oem_from_wide(std::wstring_view wide);
