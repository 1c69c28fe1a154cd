// ReplacingFile: writes a file that replaces another of the same name as a
// whole, and never writes through a link someone placed in the folder.
//
// The link's folders are shared with the shop's other programs (and their
// users), so a name may already hold a symbolic link to some other file. The
// bytes therefore go into a new file "." + name + ".tmp" beside the target,
// created with O_CREAT | O_EXCL | O_NOFOLLOW (a leftover under that name, a
// link included, is removed first; removing a link never touches what it
// points to). Commit() syncs it to the disk and renames it over the target; a
// rename replaces a link standing under the target's name instead of
// following it. A reader sees the old file or the new one whole, never half,
// also after a power cut.
//
//   ReplacingFile file(folder + "/ZA00317.csv");   // throws std::system_error
//   file.Write(bytes);
//   file.Commit();                                 // until then nothing changed
//
// Destroyed without Commit() (a failure on the way), it removes its new file
// and leaves the target as it was. Failures are std::system_error whose text
// names the path. Not copyable. One writer per target at a time.
#pragma once

#include <string>
#include <string_view>

namespace kalvento {

class ReplacingFile {
 public:
  // `mode` is given to the new file (less the process's umask).
  explicit ReplacingFile(std::string target, unsigned mode = 0660);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The new file's descriptor, for writers that seek (the dBASE header).
  int Fd() const { return fd_; }
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }

  // Appends all of `bytes`.
  void Write(std::string_view bytes);
  // Syncs, closes and renames the new file over the target.
  void Commit();
  // Closes and renames without the sync, for a file that is written again
  // soon and whose loss in a power cut costs nothing (the metrics): it
  // spares the disk a synchronous write. A reader still sees it whole.
  void CommitUnsynced();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

// The whole of `bytes` as the file `target`, through a ReplacingFile.
// Throws std::system_error; the target is then unchanged.
void ReplaceFileContents(const std::string& target, std::string_view bytes);

// A copy of the plain file `source` as `target`, through a ReplacingFile
// with `mode` (never through a link under either name of the target).
// Throws std::system_error; the target is then unchanged.
void CopyIntoReplacingFile(const std::string& source, const std::string& target, unsigned mode = 0660);

// The whole of `bytes` as `target`, for files that programs of several
// accounts write (the settings files). The new file gets a name no other
// writer uses ("." + name + ".XXXXXX" beside the target, made by mkstemp
// with O_CREAT | O_EXCL, so it is never a link someone placed there), the
// permission bits of the plain file it replaces less any for others and
// that file's group where this process may give it (`mode`, whatever the
// umask, when there was none; never anything for others), and is synced and renamed over the target: a link
// under the target's name is replaced, never written through.
// Throws std::system_error; the target is then unchanged.
void ReplaceSharedFile(const std::string& target, std::string_view bytes, unsigned mode = 0660);

}  // namespace kalvento
