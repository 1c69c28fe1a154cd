/*
 * Loads a file into a string by measuring it at its end and then reading exactly that many bytes,
 * and hands writes to ReplaceFileContents, turning its std::system_error into a LinkError.
 */
#include "WholeFile.h"

#include <fstream>
#include <system_error>

#include "LinkError.h"
#include "ReplacingFile.h"

namespace kalvento {

std::string ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                          const std::filesystem::path& shownAs) {
  const std::string shown = shownAs.empty() ? file.string() : shownAs.string();
  const std::string readError = "Greska pri citanju file-a: " + shown;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LinkError(readError);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which the unsigned cast below would turn into a huge size.
  if (size < 0) throw LinkError(readError);
  if (static_cast<std::uintmax_t>(size) > maxBytes) {
    throw LinkError("File je veci od " + std::to_string(maxBytes / (1024 * 1024)) + " MB: " + shown);
  }
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // A file that shrank since it was measured comes up short, which sets failbit and is refused.
  if (!in.read(bytes.data(), size)) throw LinkError(readError);
  return bytes;
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes) {
  try {
    ReplaceFileContents(file.string(), bytes);
  } catch (const std::system_error&) {
    throw LinkError("Greska pri upisu file-a: " + file.string());
  }
}

}  // namespace kalvento
