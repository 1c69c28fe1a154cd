// MetricsFile: publishes the link's status as metrics (MetricsText) in the
// file [Status] MetricsFile names (default Logs/kalvento.prom below the
// installation), for node_exporter's textfile collector or any scraper that
// reads Prometheus's text format.
//
// Written whole through a ReplacingFile ("." + name + ".tmp" beside it,
// created refusing links, then renamed without a sync: the
// metrics are written again within seconds), mode 0644 whatever the
// umask (the collector runs as another account): a scraper sees the old
// metrics or the new ones, and a link placed under either name is replaced,
// never written through. The collector reads only "*.prom", so it never
// sees the temporary file. The folder is not made (a collector's folder
// belongs to the collector). A failure is said once in the link log
// ("Metrike linka se ne mogu upisati: " + the reason), again only after a
// success; the link goes on. Never throws. Main thread only; borrows the
// log, which must outlive it.
#pragma once

#include <functional>
#include <string>

#include "LinkStatus.h"
#include "P00_log.h"

namespace kalvento {

class MetricsFile final : public StatusPublisher {
 public:
  // Gives the metrics file's path (asked afresh at every publication).
  using PathSource = std::function<std::string()>;

  MetricsFile(PathSource path, const Log& linkLog);

  void Publish(const StatusSnapshot& status) override;

 private:
  const PathSource path_;
  const Log* const linkLog_;
  bool failing_ = false;
};

// Hands every status to several publishers in turn; what one throws is
// dropped, so the others still get it. Borrows them.
class StatusPublishers final : public StatusPublisher {
 public:
  void Add(StatusPublisher& publisher) { publishers_.push_back(&publisher); }
  void Publish(const StatusSnapshot& status) override;

 private:
  std::vector<StatusPublisher*> publishers_;
};

}  // namespace kalvento
