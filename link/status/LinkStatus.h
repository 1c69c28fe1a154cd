// LinkStatus: keeps the running link's status and hands it to a publisher
// (StatusFile writes it as LINK_status.json in the logs folder).
//
// It hears the link through StatusReport (the work pass, the shell, the
// answers) and the printer layer through ExchangeObserver, and keeps:
// the state, the printer (port, device, last status bytes and their names,
// receipt state, fiscalised, firmware), the waiting requests (as the work
// pass's scan met them, plus those the folder's watch reported since, less
// those the pass took up; before its first scan, counted in the inbound
// folder when the status is published), the last
// receipt, the last error, the last day close with its books' outcome
// (attention while a difference is not acknowledged) and the counters since
// start; for the metrics and the event hook also the counters by command and
// by request kind, the open day's receipts and total, and whether the link
// ends. A failed command 39 (closing a
// non-fiscal receipt that may not be open, at start) is no error.
//
// States: "starting" from construction; "idle" and "working on FILE" as the
// work pass reports; "waiting for paper" when a command came back for
// paper, "printer lost" when the printer stopped answering (codes 3, 4, 5,
// 7, or its line failed: LineLost) — both last until a command is answered
// again, then the state before comes back; "waiting for port" while the
// link waits at its start for the printer's device (WaitingForPort); "stopping" when the link ends (a link that ends because its
// printer was lost keeps "printer lost", which says why).
//
// Publishing: a change is published at once when the last publication is
// at least kMinInterval old, else it waits for the next report or Flush()
// (the shell calls Flush on every tick of its timer), so the file is
// written at most a few times a second however busy the link is. The
// states that mean a till does not print (starting, waiting for paper,
// printer lost, stopping) are published at once, because the link may then
// wait a long time without reporting anything else.
//
// Never throws from a report and never makes the link fail: what the
// publisher or the listener throws is dropped. Main thread only; borrows
// the publisher and the clock, which must outlive it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Clock.h"
#include "P00_fpcommand.h"
#include "StatusReport.h"
#include "StatusSnapshot.h"

namespace kalvento {

// Where a published status goes.
class StatusPublisher {
 public:
  virtual ~StatusPublisher() = default;
  // Must not throw; a failure is the publisher's own business.
  virtual void Publish(const StatusSnapshot& status) = 0;
};

class LinkStatus final : public StatusReport, public ExchangeObserver {
 public:
  static constexpr std::chrono::milliseconds kMinInterval{250};
  static constexpr std::size_t kRememberedNames = 16;
  // An unchanged status is published again this often (by Flush), so the
  // waiting files' ages and the files' times stay fresh for whoever watches.
  static constexpr std::chrono::seconds kRefreshInterval{30};

  // Gives the inbound folder (asked afresh at every publication).
  using FolderSource = std::function<std::string()>;
  // Told about every published status (the tray's line).
  using Listener = std::function<void(const StatusSnapshot&)>;

  // `port` and `device`: the printer's port name and the device it stands
  // for. Publishes "starting" at once.
  LinkStatus(StatusPublisher& publisher, FolderSource inbound, std::string port, std::string device,
             const Clock& clock = DefaultClock());
  LinkStatus(const LinkStatus&) = delete;
  LinkStatus& operator=(const LinkStatus&) = delete;

  void Idle() override;
  void Waiting(WaitingFiles files) override;
  void Working(const std::string& file) override;
  void Stopping() override;
  void Failed(const std::string& text) override;
  void Answered(const std::string& file, const std::string& text, bool ok) override;
  void Exchanged(const FPCommand00& record, std::chrono::milliseconds took) override;
  // The inbound folder's watch saw `name` arrive: counted as waiting at once
  // (one lstat), so that files piling up behind a long pass (paper out, a
  // long backlog) show before the next pass's scan.
  void Arrived(const std::string& name);
  // The line failed under a command (the device went away): printer lost.
  void LineLost(const std::string& text);
  // The printer's device cannot be opened yet (`text`: why); the link waits.
  void WaitingForPort(const std::string& text);
  // The device is there now: "starting" again.
  void PortOpened();

  // The name under which the producer dropped receipt `file` ("ABC_8.csv"),
  // shown as the last receipt when its answer (named after the packet,
  // "ABC_8.mlx") comes. Working() remembers it; the link also tells the
  // request the last run was working on, which its start may answer.
  void RememberProducerName(const std::string& file);

  // A day was closed (or, at start, the day closed last as the database
  // remembers it): `note` says what differed, empty when the books agree;
  // `attention` whether that still waits for an operator.
  void DayClosed(const std::string& zetId, const std::string& closedAt, const std::string& note, bool attention);
  // An operator has seen the difference: the attention ends.
  void DayCloseAcknowledged();

  // Publishes a change still waiting, once kMinInterval has passed, and an
  // unchanged status once kRefreshInterval has.
  void Flush();
  // The open day's receipts and their total as the database holds them
  // (read once at start); the receipts answered ".ok" add to them, a Z
  // report (command 69) that succeeds sets them to nothing.
  void DayFigures(long long receipts, Currency total);
  void SetListener(Listener listener);
  const StatusSnapshot& Snapshot() const { return status_; }

 private:
  // `urgent`: published at once, whatever the interval.
  void SetState(const std::string& state, bool urgent);
  void Changed(bool urgent);
  void Publish();
  std::string Stamp() const;
  bool InFault() const;

  StatusPublisher* const publisher_;
  const FolderSource inbound_;
  const Clock* const clock_;
  Listener listener_;
  StatusSnapshot status_;
  std::map<std::string, std::string> producerNames_;  // stem -> name as dropped
  std::optional<WaitingFiles> waiting_;               // since the pass's first scan
  std::string workingFile_;
  std::string stateBeforeFault_;
  std::string receiptNumber_;  // of the receipt closed last, until it is answered
  std::string fiscalNumber_;
  bool dirty_ = false;
  Clock::MonotonicTime lastPublished_{};
};

}  // namespace kalvento
