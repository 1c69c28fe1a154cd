// Reading and writing a whole file in one call, with the operator's texts.
//
// ReadWholeFile throws LinkError "Greska pri citanju file-a: " + path when the
// file cannot be opened or read, and "File je veci od N MB: " + path when it is
// larger than maxBytes (checked before anything is allocated).
// WriteWholeFile creates or replaces the file and throws LinkError
// "Greska pri upisu file-a: " + path when it cannot be written in full; a
// partly written file may remain.
// Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kalvento {

std::string ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kalvento
