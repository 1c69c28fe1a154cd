/*
 * Counts, cuts, trims, validates and splits UTF-8 text, mostly by telling lead bytes from
 * continuation bytes. Utf8Slice turns character positions into byte offsets through OffsetOfChar,
 * while IsXmlText alone decodes code points. The slices, trimmed texts and lines returned are
 * views into the caller's buffer, so that buffer must outlive them.
 */
#include "Utf8Text.h"

namespace kalvento {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Byte offset of character number `chars` (or the end of the text).
std::size_t OffsetOfChar(std::string_view text, std::size_t chars) {
  // Steps over one lead byte and its continuation bytes per character: in "čaj" (C4 8D 61 6A)
  // character 1 starts at offset 2.
  std::size_t offset = 0;
  while (offset < text.size() && chars > 0) {
    ++offset;
    while (offset < text.size() && IsContinuation(static_cast<unsigned char>(text[offset]))) ++offset;
    --chars;
  }
  return offset;
}

}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if (!IsContinuation(static_cast<unsigned char>(c))) ++count;
  }
  return count;
}

std::string_view Utf8Slice(std::string_view text, std::size_t start, std::size_t count) {
  const std::size_t begin = OffsetOfChar(text, start);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, OffsetOfChar(rest, count));
}

std::string_view TrimBlanksAndControls(std::string_view text) {
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
  // letters such as "č" would be trimmed away.
  auto isBlankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && isBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

bool IsXmlText(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      // Leads C0 and C1 could only begin overlong forms and fall outside this range, so length 2
      // needs no overlong check further down.
      cp = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      cp = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      cp = lead & 0x07;
      length = 4;
    } else {
      return false;
    }
    if (i + length > utf8.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if (!IsContinuation(next)) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not well-formed UTF-8.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp < 0x20 && cp != 0x09 && cp != 0x0A && cp != 0x0D) return false;
    if (cp == 0xFFFE || cp == 0xFFFF) return false;
    i += length;
  }
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text, std::size_t maxLines) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (lines.size() > maxLines) return lines;
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF is stepped over as one terminator; otherwise "a\r\nb" would yield an empty line
      // between a and b.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace kalvento
