/*
 * Converts between a list of strings and one comma-separated line. Writing quotes only the values
 * that the reader would otherwise split or alter, and both directions share IsBlankOrControl, so a
 * change to what counts as a blank must hold for both. Reading is a single forward pass over the
 * bytes.
 */
#include "CommaText.h"

namespace kalvento {
namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ',';

// Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 letters would
// count as control characters.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool NeedsQuotes(std::string_view value) {
  for (const char c : value) {
    if (IsBlankOrControl(c) || c == kQuote || c == kDelimiter) return true;
  }
  return false;
}

void AppendQuoted(std::string& out, std::string_view value) {
  out += kQuote;
  for (const char c : value) {
    if (c == kQuote) out += kQuote;
    out += c;
  }
  out += kQuote;
}

}  // namespace

std::string WriteCommaText(const std::vector<std::string>& values) {
  // A lone empty value would otherwise vanish: an empty line reads as no values.
  if (values.size() == 1 && values.front().empty()) return {kQuote, kQuote};
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += kDelimiter;
    if (NeedsQuotes(values[i])) {
      AppendQuoted(out, values[i]);
    } else {
      out += values[i];
    }
  }
  return out;
}

std::vector<std::string> ReadCommaText(std::string_view line, std::size_t maxItems) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t end = line.size();
  auto skipBlanks = [&] {
    while (p < end && IsBlankOrControl(line[p])) ++p;
  };

  skipBlanks();
  while (p < end) {
    std::string item;
    if (line[p] == kQuote) {
      ++p;
      while (p < end) {
        if (line[p] == kQuote) {
          // The doubled quote must be tested before the closing one: "a""b" yields the single item
          // a"b.
          if (p + 1 < end && line[p + 1] == kQuote) {
            item += kQuote;
            p += 2;
            continue;
          }
          ++p;  // the closing quote
          break;
        }
        item += line[p++];
      }
    } else {
      // An item starting at a comma comes out empty, which is how "a,,b" gives three items.
      const std::size_t start = p;
      while (p < end && !IsBlankOrControl(line[p]) && line[p] != kDelimiter) ++p;
      item.assign(line.substr(start, p - start));
    }
    items.push_back(std::move(item));
    if (items.size() > maxItems) break;

    skipBlanks();
    if (p < end && line[p] == kDelimiter) {
      // The loop ends once p reaches the end, so the empty item after a final comma is added here.
      if (p + 1 == end) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

}  // namespace kalvento
