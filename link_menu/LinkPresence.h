// LinkPresence: whether the link service Brovinta runs on this machine.
//
// The link holds the named lock "BrovintaStarted" for its whole life; the
// menu only looks at it and never takes it, so a link that starts a moment
// later is not kept out. Reads the lock folder of NamedMutex
// ($KALVENTO_LOCK_DIR, ...). Never throws; any thread.
#pragma once

namespace kalvento {

// True while a live process holds "BrovintaStarted".
bool LinkRunning();

}  // namespace kalvento
