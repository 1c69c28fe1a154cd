// AsciiText: upper case and comparison of plain ASCII names (file-name
// prefixes and extensions, field and column names, setting values).
//
// Only 'a'..'z' and 'A'..'Z' change case; every other byte, UTF-8 or not,
// stays as it is, whatever the process's locale. Names with letters beyond
// ASCII (a Unicode upper case, as the incoming file names' conversion needs)
// are not what these are for. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace kalvento {

// `text` with 'a'..'z' made 'A'..'Z'.
std::string AsciiUpper(std::string_view text);

// True when `a` and `b` are the same but for the case of ASCII letters.
bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kalvento
