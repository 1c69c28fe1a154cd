/*
 * Turns each published snapshot into JSON text and puts it in place of the old status file,
 * letting no std::exception out to the caller.
 */
#include "StatusFile.h"

#include <filesystem>

#include "ReplacingFile.h"
#include "StatusJson.h"

namespace kalvento {

StatusFile::StatusFile(FolderSource logsFolder, const Log& linkLog)
    : logsFolder_(std::move(logsFolder)), linkLog_(&linkLog) {}

void StatusFile::Publish(const StatusSnapshot& status) {
  // The folder source is called inside the try too, so a std::exception from it counts as a failed
  // write.
  try {
    const std::string folder = logsFolder_();
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(folder, ignored);
    ReplaceFileContents(PathIn(folder), StatusToJson(status));
    failing_ = false;
  } catch (const std::exception& failure) {
    if (!failing_) linkLog_->Write(std::string("Status linka se ne moze upisati: ") + failure.what());
    failing_ = true;
  }
}

}  // namespace kalvento
