// MemIniFile: a whole INI file held in memory.
//
// The file is read once at construction; reads and writes work on the memory
// copy and WriteBack() stores the whole copy. Sections and keys are found
// without regard to letter case; an existing key keeps its place and the letter
// case of its name when its value changes; new sections and keys are appended in
// the order they are written. Lines that are neither sections nor "key=value"
// (comments, blanks) are kept where they stand.
// Not thread-safe; one owner at a time.
#pragma once

#include <string>
#include <vector>

namespace kalvento {

class MemIniFile {
 public:
  // Whether a symbolic link under the file's name is read through.
  // Settings files lie in folders the shop's group may write: a link there
  // is never followed (read as a missing file, replaced by WriteBack).
  // Only a file in a folder of root's (the machine settings) may be a link.
  enum class Links { Refused, Followed };

  // Loads `path` if it exists; a missing or unreadable file, or anything but
  // a plain file under the name, gives an empty copy. The copy is UTF-8; a
  // file that is not valid UTF-8 (one brought from a Windows till) is read
  // in `ansiCodePage` when one is given ("CP1250"). WriteBack stores the
  // file in the form it was read: that code page, or UTF-8 with the
  // byte-order mark it had (a letter the code page lacks is written as "?");
  // lines end in "\n" either way.
  explicit MemIniFile(std::string path, Links links = Links::Refused, std::string ansiCodePage = {});
  // An empty copy parsed from text, not tied to a file (WriteBack() then fails).
  static MemIniFile FromText(const std::string& text);

  const std::string& Path() const { return path_; }

  // The value of section/key, or `fallback` when either is absent.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback = {}) const;
  bool HasKey(const std::string& section, const std::string& key) const;
  bool HasSection(const std::string& section) const;
  // Sets section/key, creating the section (at the end) and the key (at the
  // end of its section) when absent.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Keys of a section in file order, with their stored letter case.
  std::vector<std::string> Keys(const std::string& section) const;

  // The whole copy as text, lines ended by "\n".
  std::string ToText() const;
  // The whole copy as the file's bytes, in the form the file was read.
  std::string FileBytes() const;
  // The code page the file was read in; empty for UTF-8.
  const std::string& CodePage() const { return form_.codePage; }
  // Writes the whole copy to Path() through a new file of its own that is
  // renamed over it (ReplaceSharedFile: a reader never sees half a file, a
  // link under the name is replaced, never written through; the file keeps
  // its mode and group). Returns false on failure.
  bool WriteBack() const;

 private:
  struct Line {
    std::string text;  // the line as stored, for lines that are not key=value
    std::string key;   // non-empty for key=value lines
    std::string value;
    std::string section;  // non-empty for "[section]" lines
  };
  // How the file's bytes were written, so that they are written back alike.
  struct FileForm {
    std::string codePage;  // empty: UTF-8
    bool byteOrderMark = false;
  };
  MemIniFile() = default;
  // The file's bytes as UTF-8 text; notes their form.
  std::string Decode(std::string bytes, const std::string& ansiCodePage);
  void Parse(const std::string& text);
  // Index of the section header line, or -1.
  long FindSection(const std::string& section) const;
  // Index of the key line within the section, or -1.
  long FindKey(const std::string& section, const std::string& key) const;

  std::string path_;
  std::vector<Line> lines_;
  FileForm form_;
};

}  // namespace kalvento
