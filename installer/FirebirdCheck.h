// FirebirdCheck: can the programs of this machine reach a Firebird database?
//
// The link opens its database through Qt's QIBASE driver, which needs the
// Firebird client library. Both are loaded here the way the link loads them;
// no database is opened (that would leave lock files owned by whoever runs
// the installer). Needs a QCoreApplication for the driver's plug-in.
#pragma once

#include <string>

namespace kalvento {

// Empty when both load; otherwise what failed, in a line for the operator.
std::string FirebirdLoadFailure();

}  // namespace kalvento
