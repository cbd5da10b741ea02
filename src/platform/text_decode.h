// Text read from a file, as UTF-8.
//
// Bytes that form valid UTF-8 are kept; every other byte is read as a
// Windows-1252 character (0x80 to 0x9F as that code page's punctuation, the
// five bytes it leaves undefined as the control characters of the same
// number, 0xA0 to 0xFF as Latin-1), so an old site file in the Windows code
// page never turns into an error. A leading UTF-8 byte order mark is dropped.
#pragma once

#include <string>
#include <string_view>

namespace corvane::platform {

std::string DecodeText(std::string_view bytes);

}  // namespace corvane::platform
