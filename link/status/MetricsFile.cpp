#include "MetricsFile.h"

#include <sys/stat.h>

#include "MetricsText.h"
#include "ReplacingFile.h"

namespace kalvento {

MetricsFile::MetricsFile(PathSource path, const Log& linkLog) : path_(std::move(path)), linkLog_(&linkLog) {}

void MetricsFile::Publish(const StatusSnapshot& status) {
  try {
    ReplacingFile file(path_(), 0644);
    // Readable by the collector's account whatever the service's umask
    // (0007): the metrics hold nothing a till keeps to itself.
    ::fchmod(file.Fd(), 0644);
    file.Write(MetricsText(status));
    file.CommitUnsynced();  // rewritten within seconds; a power cut loses nothing of worth
    failing_ = false;
  } catch (const std::exception& failure) {
    if (!failing_) linkLog_->Write(std::string("Metrike linka se ne mogu upisati: ") + failure.what());
    failing_ = true;
  }
}

void StatusPublishers::Publish(const StatusSnapshot& status) {
  for (StatusPublisher* publisher : publishers_) {
    try {
      publisher->Publish(status);
    } catch (...) {
      // One window on the link failing must not close the others.
    }
  }
}

}  // namespace kalvento
