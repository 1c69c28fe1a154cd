// Reading and writing a whole file in one call, with the operator's texts.
//
// ReadWholeFile throws LinkError "Greska pri citanju file-a: " + path when the
// file cannot be opened or read, and "File je veci od N MB: " + path when it is
// larger than maxBytes (checked before anything is allocated). `shownAs`, when
// given, is the path the texts name instead (a file read under another name).
// WriteWholeFile creates or replaces the file as a whole through a new file
// and a rename (ReplacingFile.h: never through a link placed under the name)
// and throws LinkError "Greska pri upisu file-a: " + path when it cannot be
// written in full; the file under the name is then as it was.
// Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kalvento {

std::string ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                          const std::filesystem::path& shownAs = {});

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kalvento
