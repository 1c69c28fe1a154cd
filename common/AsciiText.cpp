/*
 * Changes letters by arithmetic on their byte ranges, so no locale plays a part; both public
 * functions go through UpperOf.
 */
#include "AsciiText.h"

#include <algorithm>

namespace kalvento {
namespace {

char UpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperOf);
  return upper;
}

bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes come first: this form of std::equal would read past a shorter `b`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperOf(x) == UpperOf(y); });
}

}  // namespace kalvento
