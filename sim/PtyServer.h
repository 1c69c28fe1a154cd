// PtyServer: serves one Simulator on a pseudo-terminal until asked to stop.
//
// It opens a pseudo-terminal in raw mode, links its slave device at the given
// path (replacing an old link), keeps the slave open itself so that the master
// stays readable while no host has the line open, lifts a host's exclusive
// claim on the line when it closes it, listens for control clients
// on a Unix stream socket (one JSON object per line in, one per line out) and
// runs one poll loop: bytes from the host go to the simulator's link, due
// bytes go back, control lines are answered. SIGTERM and SIGINT end Run()
// cleanly; the destructor removes the link and the socket.
// Construct, Run(), destroy on one thread; only RequestStop() may come from
// another.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Simulator.h"

namespace kalvento::sim {

class PtyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PtyServer {
 public:
  // Creates the pseudo-terminal, the link and the control socket (empty path:
  // none). Throws PtyError. `simulator` must outlive the server.
  PtyServer(Simulator& simulator, std::string linkPath, std::string controlPath);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // The slave device the link points at ("/dev/pts/N").
  const std::string& SlaveName() const { return slaveName_; }

  // Serves until SIGTERM or SIGINT arrives (they are blocked and taken through
  // a signalfd) or RequestStop() is called. Throws PtyError when the
  // pseudo-terminal fails.
  void Run();
  // Ends Run() soon; safe to call from any thread.
  void RequestStop();
  // Called on Run()'s thread after every round of the loop (the window reads
  // the display there). Set before Run().
  void SetAfterRound(std::function<void()> afterRound) { afterRound_ = std::move(afterRound); }

 private:
  struct Client {
    int fd = -1;
    std::string input;
    std::string output;
  };

  void ReadHost();
  void WriteDue();
  void AcceptClient();
  bool ServeClient(Client& client);  // false: the client is gone
  void FlushClient(Client& client);

  Simulator& simulator_;
  std::string linkPath_;
  std::string controlPath_;
  std::string slaveName_;
  int master_ = -1;
  int slaveKeeper_ = -1;
  int listener_ = -1;
  int signals_ = -1;
  int closes_ = -1;
  int stop_ = -1;                     // eventfd written by RequestStop()
  std::function<void()> afterRound_;  // inotify: a host closed the slave
  std::vector<Client> clients_;
  std::vector<std::uint8_t> pendingWrite_;
};

}  // namespace kalvento::sim
