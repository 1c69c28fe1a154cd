// FirebirdCheck: can the programs of this machine reach a Firebird database?
//
// The link opens its database through the Firebird client library, which is
// loaded here the way the link loads it; no database is opened (that would
// leave lock files owned by whoever runs the installer).
#pragma once

#include <string>

namespace kalvento {

// Empty when it loads; otherwise what failed, in a line for the operator.
std::string FirebirdLoadFailure();

}  // namespace kalvento
