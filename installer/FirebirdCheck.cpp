#include "FirebirdCheck.h"

#include <dlfcn.h>

#include <QSqlDatabase>
#include <QString>

namespace kalvento {
namespace {

constexpr char kClientLibrary[] = "libfbclient.so.2";
constexpr char kCheckConnection[] = "Postavljac-firebird-check";

}  // namespace

std::string FirebirdLoadFailure() {
  void* client = ::dlopen(kClientLibrary, RTLD_NOW | RTLD_LOCAL);
  if (client == nullptr) {
    const char* reason = ::dlerror();
    return std::string("Firebird klijent ") + kClientLibrary + ": " + (reason != nullptr ? reason : "ne ucitava se");
  }
  // Left loaded: the driver below links the same library, and unloading
  // the client runs its shutdown for nothing.
  bool valid = false;
  {
    const QSqlDatabase driver =
        QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QString::fromLatin1(kCheckConnection));
    valid = driver.isValid();
  }
  QSqlDatabase::removeDatabase(QString::fromLatin1(kCheckConnection));
  if (!valid) return "Qt-ov upravljac baze QIBASE nije instaliran (paket libqt6sql6-ibase)";
  return {};
}

}  // namespace kalvento
