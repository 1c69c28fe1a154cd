#include "WholeFile.h"

#include <fstream>

#include "LinkError.h"

namespace kalvento {

std::string ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  const std::string readError = "Greska pri citanju file-a: " + file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LinkError(readError);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw LinkError(readError);
  if (static_cast<std::uintmax_t>(size) > maxBytes) {
    throw LinkError("File je veci od " + std::to_string(maxBytes / (1024 * 1024)) + " MB: " + file.string());
  }
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) throw LinkError(readError);
  return bytes;
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw LinkError("Greska pri upisu file-a: " + file.string());
}

}  // namespace kalvento
