#include "TarGzWriter.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kalvento {
namespace {

constexpr std::size_t kBlock = 512;

// `value` in octal, zero-padded to fill `width` - 1 digits and a NUL. (Digit
// by digit: the bundle's sizes and times fit their fields by far, and
// snprintf's truncation warning cannot tell.)
void Octal(char* field, std::size_t width, unsigned long long value) {
  field[width - 1] = '\0';
  for (std::size_t digit = width - 1; digit-- > 0;) {
    field[digit] = static_cast<char>('0' + (value & 7U));
    value >>= 3;
  }
}

}  // namespace

TarGzWriter::TarGzWriter(Sink sink) : sink_(std::move(sink)) {
  // Window bits 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: cannot start compressing");
  }
}

TarGzWriter::~TarGzWriter() { deflateEnd(&stream_); }

void TarGzWriter::Compress(std::string_view bytes, int flush) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_.avail_in = static_cast<uInt>(bytes.size());
  std::array<char, 16384> out{};
  for (;;) {
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream_, flush);
    if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib: compression failed");
    const std::size_t produced = out.size() - stream_.avail_out;
    if (produced > 0) sink_(std::string_view(out.data(), produced));
    // Done when all input is taken and deflate had room to spare (or, at
    // the end, once it has written the trailer).
    if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_out != 0) break;
  }
}

void TarGzWriter::Header(const std::string& name, std::size_t size, std::time_t modified, char type, unsigned mode) {
  if (finished_) throw std::logic_error("TarGzWriter: entry after Finish");
  if (name.empty() || name.size() > 99) throw std::invalid_argument("tar entry name too long: " + name);
  std::array<char, kBlock> header{};
  std::memcpy(header.data(), name.data(), name.size());
  Octal(&header[100], 8, mode);
  Octal(&header[108], 8, 0);
  Octal(&header[116], 8, 0);
  Octal(&header[124], 12, size);
  Octal(&header[136], 12, static_cast<unsigned long long>(modified < 0 ? 0 : modified));
  header[156] = type;
  std::memcpy(&header[257], "ustar", 6);  // with its NUL
  std::memcpy(&header[263], "00", 2);
  // The checksum is counted with its own field as eight blanks.
  std::memset(&header[148], ' ', 8);
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(&header[148], 8, "%06o", sum);
  header[155] = ' ';
  Compress(std::string_view(header.data(), header.size()), Z_NO_FLUSH);
}

void TarGzWriter::AddFolder(const std::string& name, std::time_t modified) {
  Header(name.back() == '/' ? name : name + "/", 0, modified, '5', 0755);
}

void TarGzWriter::AddFile(const std::string& name, std::string_view content, std::time_t modified) {
  Header(name, content.size(), modified, '0', 0644);
  Compress(content, Z_NO_FLUSH);
  static const std::array<char, kBlock> kZeros{};
  if (const std::size_t rest = content.size() % kBlock; rest != 0) {
    Compress(std::string_view(kZeros.data(), kBlock - rest), Z_NO_FLUSH);
  }
}

void TarGzWriter::Finish() {
  if (finished_) return;
  static const std::array<char, 2 * kBlock> kEnd{};
  Compress(std::string_view(kEnd.data(), kEnd.size()), Z_FINISH);
  finished_ = true;
}

}  // namespace kalvento
