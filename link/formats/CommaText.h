// Comma text: one record as a line of comma-separated values, the form of the
// link's CSV files and of the dBASE reader's record lines.
//
// Writing: values separated by commas; a value holding a blank, any control
// character (below the blank), a double quote or a comma is put in double
// quotes with every double quote inside doubled; an empty value is written as
// nothing, except that a record of one single empty value is written as "".
//
// Reading is the inverse, with the habits of the point-of-sale programs' files:
// blanks and control characters before an item are skipped; an item starting
// with a double quote runs to the matching closing quote ("" inside stands for
// one quote; a missing closing quote takes the rest of the line); any other item
// runs to the next comma, blank or control character, so an unquoted blank also
// separates items; a comma at the very end of the line adds one empty item.
// ReadCommaText(WriteCommaText(values)) == values for every list of values.
//
// Works on bytes: the quoting characters are ASCII, so UTF-8 and single-byte
// code-page text pass through unchanged. Pure functions; thread-safe; never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento {

std::string WriteCommaText(const std::vector<std::string>& values);

// Reading stops as soon as the line shows more than `maxItems` items (the
// result then holds maxItems + 1 of them), so a caller that accepts a bounded
// number of values never pays for a line of millions.
std::vector<std::string> ReadCommaText(std::string_view line, std::size_t maxItems = SIZE_MAX);

}  // namespace kalvento
