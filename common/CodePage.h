// Conversion between the system's internal UTF-8 text and a single-byte
// Windows code page (printer texts, answer files, CSV/TXT/DBF are in the ANSI
// code page, CP1250 by default).
// Thread-safe: every call sets up its own converter.
#pragma once

#include <string>
#include <string_view>

namespace kalvento {

// UTF-8 → code page. Characters the code page lacks become '?'; invalid UTF-8
// bytes become '?' as well, so the result always has the text's shape.
std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage = "CP1250");

// Whether `bytes` are well-formed UTF-8 (plain ASCII is): no stray
// continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Code page → UTF-8. Every byte maps to a character (bytes the code page leaves
// undefined become U+FFFD).
std::string CodePageToUtf8(std::string_view bytes, const std::string& codePage = "CP1250");

}  // namespace kalvento
