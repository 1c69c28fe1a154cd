// Small helpers for UTF-8 text measured in characters rather than bytes.
//
// Field widths of data packets and fixed-width files count characters; the
// system's text is UTF-8, so a cut must never split a character. The helpers
// assume well-formed UTF-8 (what CodePageToUtf8 and the XML reader produce);
// on other bytes they still stay inside the string and never split past its end.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento {

// Number of characters (code points) in `text`.
std::size_t Utf8Length(std::string_view text);

// Up to `count` characters of `text` starting at character `start`; empty when
// `start` lies past the end.
std::string_view Utf8Slice(std::string_view text, std::size_t start, std::size_t count);

// `text` without leading and trailing blanks and control characters (every
// byte up to and including the blank, 0x00..0x20).
std::string_view TrimBlanksAndControls(std::string_view text);

// True when every character may stand in an XML 1.0 document: tab, line feed,
// carriage return and everything from the blank upwards except U+FFFE/U+FFFF.
// Also false for bytes that are not well-formed UTF-8.
bool IsXmlText(std::string_view utf8);

// Splits text into lines at CR LF, LF or CR; a final line without terminator
// counts, an empty remainder after the last terminator does not. Splitting
// stops once more than `maxLines` lines are found (the result then holds
// maxLines + 1 of them), so a caller that accepts a bounded number of lines
// never pays for a file of millions of empty ones.
std::vector<std::string_view> SplitLines(std::string_view text, std::size_t maxLines = SIZE_MAX);

}  // namespace kalvento
