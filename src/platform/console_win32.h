// The Windows console, as the platform's own files use it: text shown
// through the console's wide call, and the mode that makes it act on
// colour sequences.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

/// True when `handle` is a console.
bool is_console(HANDLE handle);

/// `bytes`, text in `code_page`, as the wide characters the console
/// shows. A UTF-8 sequence that `bytes` ends inside of is kept in `held`
/// and goes in front of the next call's bytes, so that text written in
/// blocks shows as it would whole.
std::wstring console_text(unsigned code_page, std::string_view bytes, std::string& held);

/// Writes `bytes`, text in the list's code page, to the console `handle`
/// through its wide call. False when the console refuses it.
bool write_to_console(HANDLE handle, std::string_view bytes);

/// The console's mode calls; a test puts its own.
struct ConsoleModeCalls {
  BOOL(WINAPI* get)(HANDLE, LPDWORD);
  BOOL(WINAPI* set)(HANDLE, DWORD);
};

/// Switches on virtual-terminal processing for `handle` where it is off,
/// and returns the mode to put back; nothing when nothing was changed: the
/// processing was on already, `handle` is no console, or the console
/// cannot do it (an older Windows).
std::optional<DWORD> switch_on_colours(HANDLE handle, const ConsoleModeCalls& calls);
