/*
 * Holds an INI text as an ordered list of lines, each a section header, a key with its value, or
 * other text, so comments and blank lines survive an edit. Loading runs the bytes through Decode
 * and then Parse; Decode notes the encoding in form_, and FileBytes uses it to write the same
 * encoding back. A section has no object of its own: it reaches from its header to the next one,
 * and lookups and inserts work on positions in lines_.
 */
#include "MemIniFile.h"

#include <strings.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "CodePage.h"
#include "PlainFiles.h"
#include "ReplacingFile.h"

namespace kalvento {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The sizes must match first: strncasecmp over a.size() characters alone would take "Port" for
// "Ports".
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// A file that cannot be read leaves the list empty and raises no error here; path_ is kept for
// WriteBack all the same.
MemIniFile::MemIniFile(std::string path, Links links, std::string ansiCodePage) : path_(std::move(path)) {
  if (links == Links::Refused) {
    if (const auto text = ReadPlainFile(path_)) Parse(Decode(*text, ansiCodePage));
    return;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  Parse(Decode(text.str(), ansiCodePage));
}

// The byte order mark goes first, since left in place it would stand before the "[" of a first
// header and Parse would miss that section. Valid UTF-8 is taken as it is, so the code page
// applies just to bytes that fail that test.
std::string MemIniFile::Decode(std::string bytes, const std::string& ansiCodePage) {
  if (bytes.starts_with(kByteOrderMark)) {
    form_.byteOrderMark = true;
    bytes.erase(0, kByteOrderMark.size());
  }
  if (IsValidUtf8(bytes) || ansiCodePage.empty()) return bytes;
  try {
    std::string text = CodePageToUtf8(bytes, ansiCodePage);
    // Set after the conversion succeeded; when it throws, codePage stays as it was and FileBytes
    // does not convert bytes that were never decoded.
    form_.codePage = ansiCodePage;
    return text;
  } catch (const std::invalid_argument&) {
    // A code page this machine does not know: the bytes as they are, which
    // at least keeps every ASCII key and value.
    return bytes;
  }
}

std::string MemIniFile::FileBytes() const {
  std::string text = ToText();
  if (!form_.codePage.empty()) text = Utf8ToCodePage(text, form_.codePage);
  return form_.byteOrderMark ? std::string(kByteOrderMark) + text : text;
}

MemIniFile MemIniFile::FromText(const std::string& text) {
  MemIniFile ini;
  ini.Parse(text);
  return ini;
}

void MemIniFile::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string raw;
  bool inSection = false;
  while (std::getline(in, raw)) {
    const std::string line = Trim(raw);
    Line entry;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      entry.section = Trim(line.substr(1, line.size() - 2));
      inSection = true;
    } else if (const auto eq = line.find('=');
               inSection && eq != std::string::npos && eq > 0 && line.front() != ';' && line.front() != '#') {
      // The split is at the first '=', so "a = b=c" gives key "a" and value "b=c".
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
    } else {
      // Comments, blank lines and entries ahead of the first header land here: ToText writes them
      // back, but FindKey does not see them.
      entry.text = line;
    }
    lines_.push_back(std::move(entry));
  }
}

// The first header of a name wins; a later section of the same name is not searched.
long MemIniFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].section.empty() && SameText(lines_[i].section, section)) return static_cast<long>(i);
  }
  return -1;
}

long MemIniFile::FindKey(const std::string& section, const std::string& key) const {
  const long start = FindSection(section);
  if (start < 0) return -1;
  for (size_t i = static_cast<size_t>(start) + 1; i < lines_.size() && lines_[i].section.empty(); ++i) {
    if (!lines_[i].key.empty() && SameText(lines_[i].key, key)) return static_cast<long>(i);
  }
  return -1;
}

// The fallback stands for a missing key; a key present with nothing after '=' gives empty text.
std::string MemIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  const long at = FindKey(section, key);
  return at < 0 ? fallback : lines_[static_cast<size_t>(at)].value;
}

bool MemIniFile::HasKey(const std::string& section, const std::string& key) const { return FindKey(section, key) >= 0; }

bool MemIniFile::HasSection(const std::string& section) const { return FindSection(section) >= 0; }

void MemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (const long at = FindKey(section, key); at >= 0) {
    lines_[static_cast<size_t>(at)].value = value;
    return;
  }
  long start = FindSection(section);
  if (start < 0) {
    // A blank line keeps sections apart, as the family's files have them.
    if (!lines_.empty() &&
        !(lines_.back().text.empty() && lines_.back().key.empty() && lines_.back().section.empty())) {
      lines_.push_back(Line{});
    }
    Line header;
    header.section = section;
    lines_.push_back(header);
    start = static_cast<long>(lines_.size()) - 1;
  }
  // After the section's last key, before any trailing blank lines.
  size_t insertAt = static_cast<size_t>(start) + 1;
  for (size_t i = insertAt; i < lines_.size() && lines_[i].section.empty(); ++i) {
    // With the header at 4, a key at 5, a comment at 6, a blank at 7 and the next header at 8,
    // insertAt goes 5, 6, 7: the new key lands before the blank line.
    if (!lines_[i].key.empty() || !lines_[i].text.empty()) insertAt = i + 1;
  }
  Line entry;
  entry.key = key;
  entry.value = value;
  lines_.insert(lines_.begin() + static_cast<long>(insertAt), entry);
}

std::vector<std::string> MemIniFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  const long start = FindSection(section);
  if (start < 0) return keys;
  for (size_t i = static_cast<size_t>(start) + 1; i < lines_.size() && lines_[i].section.empty(); ++i) {
    if (!lines_[i].key.empty()) keys.push_back(lines_[i].key);
  }
  return keys;
}

// Lines come out trimmed and ended by "\n", so "a = 1" is written as "a=1".
std::string MemIniFile::ToText() const {
  std::string text;
  for (const Line& line : lines_) {
    if (!line.section.empty()) {
      text += "[" + line.section + "]\n";
    } else if (!line.key.empty()) {
      text += line.key + "=" + line.value + "\n";
    } else {
      text += line.text + "\n";
    }
  }
  return text;
}

// An object made by FromText has no path and gives false, as does an exception while encoding or
// replacing the file.
bool MemIniFile::WriteBack() const {
  if (path_.empty()) return false;
  try {
    ReplaceSharedFile(path_, FileBytes());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace kalvento
