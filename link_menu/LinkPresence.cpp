#include "LinkPresence.h"

#include "NamedMutex.h"

namespace kalvento {

bool LinkRunning() { return NamedMutex::Exists(kLinkStartedMutexName); }

}  // namespace kalvento
