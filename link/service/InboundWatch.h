// InboundWatch: tells the link at once that a file has arrived in the inbound
// folder, so the work pass need not wait for its next poll.
//
// It asks the kernel (inotify) for two events of the folder: a file closed
// after writing (a producer that wrote in place has finished) and a file
// renamed into it (a producer that wrote aside, or under a hidden name, has
// finished). Neither event says the file may be taken; the work pass still
// decides that (InboundFiles.h). Files opened or grown are not reported: the
// file is not finished then. Names the pass never takes are left out: hidden
// names (the pass's own claims, a producer's files under construction), and a
// claimed request the pass itself puts back under its own name.
//
// A watch is a help, never the only way: a network share delivers no events,
// and a folder that is removed, renamed or replaced takes its watch with it.
// The owner keeps polling and calls Follow() before every pass; Follow()
// places the watch again when the folder's path or the folder itself (device
// and inode) changed or the watch was lost.
//
//   InboundWatch watch;
//   QObject::connect(&watch, &InboundWatch::Arrived, &owner, &Owner::PassNow);
//   QObject::connect(&watch, &InboundWatch::FileArrived, &owner, &Owner::CountWaiting);
//   watch.Follow(settings.GetToFPDir());   // before every pass
//   watch.ReadPending();                    // between the files of a pass
//
// Never throws; a watch that cannot be placed (no inotify, the folder missing,
// the system's limit of watches reached) leaves Watching() false until a later
// Follow() succeeds. Main thread only (it lives in the event loop).
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "UniqueFd.h"

namespace kalvento {

class InboundWatch final : public QObject {
  Q_OBJECT

 public:
  InboundWatch();
  ~InboundWatch() override;
  InboundWatch(const InboundWatch&) = delete;
  InboundWatch& operator=(const InboundWatch&) = delete;

  // Watches `folder` from now on; cheap when nothing changed (one stat).
  // True when the watch is in place.
  bool Follow(const std::string& folder);
  bool Watching() const { return watch_ >= 0; }
  // Reads the events queued so far now, without waiting for the event loop
  // (which does not run during most of a work pass): one read when none is.
  void ReadPending() { ReadEvents(); }

 signals:
  // A file the pass may take was closed after writing or renamed in (or the
  // kernel's event queue overflowed, and anything may have happened).
  void Arrived();
  // Each file behind an Arrived(), by its name in the folder, before it
  // (none for an overflow).
  void FileArrived(const std::string& name);

 private:
  void ReadEvents();
  void Drop();

  UniqueFd inotify_;
  std::unique_ptr<QSocketNotifier> notifier_;
  int watch_ = -1;
  std::string folder_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  // Renames out of a claimed name not yet paired with their arrival, by the
  // kernel's cookie: such an arrival is the pass putting a request back.
  std::map<std::uint32_t, std::string> claimsLeaving_;
};

}  // namespace kalvento
