// Reading and writing single values of one section of an INI file. A caller
// registers the section and the file first; reading or writing before that
// is a programming error, reported in a message box. The file is read and
// written through ProfileFile; texts are 8-bit and pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

// Registers `section` and `file` (both trimmed of surrounding spaces) for
// the calls below. Returns 1.
std::int16_t RegisterIniFile(std::string_view section, std::string_view file);

// The value of `key` in the registered section, or `defaultValue` when the
// key, the section or the file is absent (or the file cannot be read). The
// whole value, however long; a key with an empty value gives the empty
// text. Before any registration: shows the error message and returns the
// empty text.
std::string ReadIniValue(std::string_view key, std::string_view defaultValue);

// Writes key=value into the registered section, creating the section and
// the key when they are absent, and the file when it is missing (not its
// folder); every other line stays as it was, and the file is written as
// ProfileFile::Save writes it (whole or not at all, and only a regular
// file). Non-zero on success, 0 on failure. Before
// any registration: shows the error message and returns 0.
std::int16_t WriteIniValue(std::string_view key, std::string_view value);

// Shows "[Section] and FileName Not Registered in Private.Ini!", titled
// "IniFile Logic Error", with the critical-error icon.
void ReportIniNotRegistered();

// The registration, process-wide: the section and the file (trimmed) that
// the last RegisterIniFile stored, and whether it has run at all.
const std::string& IniSection();
const std::string& IniFileName();
bool IniRegistered();

// Puts the registration back to its state at start (nothing registered).
// For tests, which need a fresh process state in each case.
void ResetIniRegistration();

} // namespace settings
