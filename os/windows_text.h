#pragma once

// Windows only: the program's names are UTF-8, Windows's own are UTF-16.

#include <string>

namespace linesketch {

// A UTF-8 name as Windows's wide functions take it; bytes that are not
// UTF-8 become U+FFFD, which no file is named with.
std::wstring wide_text(const std::string& text);

// A wide name or message as UTF-8.
std::string utf8_text(const std::wstring& text);

// The errno value closest to a Windows error (GetLastError), so that a
// reason reads as it does on Linux ("Permission denied"); EIO for the rest.
int errno_of(unsigned long windows_error);

}  // namespace linesketch
