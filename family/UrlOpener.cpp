#include "UrlOpener.h"

#include <QDesktopServices>

namespace kalvento {

bool DesktopUrlOpener::Open(const QString& address) { return QDesktopServices::openUrl(ToUrl(address)); }

QUrl DesktopUrlOpener::ToUrl(const QString& address) {
  // fromUserInput keeps "mailto:" and "https:" addresses and reads a bare
  // "www.example.com" as a web address, where QUrl alone would make it a
  // relative path that no browser opens.
  return QUrl::fromUserInput(address.trimmed());
}

}  // namespace kalvento
