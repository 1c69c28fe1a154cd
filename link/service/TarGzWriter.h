// TarGzWriter: a .tar.gz built from bytes in memory, for the support bundle.
//
//   TarGzWriter tar([&file](std::string_view bytes) { file.Write(bytes); });
//   tar.AddFolder("kalvento-support/", now);
//   tar.AddFile("kalvento-support/status.txt", text, now);
//   tar.Finish();
//
// Writes POSIX ustar entries (regular files, mode 0644, and folders, 0755,
// owned by uid/gid 0 with no names) compressed as one gzip stream, which
// `tar xzf` and every archive tool read. It never reads a file itself, so
// nothing it writes can come through a link. Names longer than 99 bytes are
// refused (std::invalid_argument); what the sink throws passes through. Not
// copyable.
#pragma once

#include <zlib.h>

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace kalvento {

class TarGzWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit TarGzWriter(Sink sink);
  ~TarGzWriter();
  TarGzWriter(const TarGzWriter&) = delete;
  TarGzWriter& operator=(const TarGzWriter&) = delete;

  void AddFolder(const std::string& name, std::time_t modified);
  void AddFile(const std::string& name, std::string_view content, std::time_t modified);
  // The archive's end and the gzip trailer; nothing may be added after.
  void Finish();

 private:
  void Header(const std::string& name, std::size_t size, std::time_t modified, char type, unsigned mode);
  void Compress(std::string_view bytes, int flush);

  Sink sink_;
  z_stream stream_{};
  bool finished_ = false;
};

}  // namespace kalvento
