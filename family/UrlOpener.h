// UrlOpener: hands a mail or web address to the desktop, as the Windows
// programs asked the system shell to "open" it.
//
// The contact frame opens addresses only through this interface, so a test
// can put a recording opener in its place. DesktopUrlOpener is the real one:
// the desktop's default mail client or browser (xdg-open underneath).
// GUI thread only.
#pragma once

#include <QString>
#include <QUrl>

namespace kalvento {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `address` ("mailto:someone@example.com", "www.example.com",
  // "https://example.com/download"); false when the desktop could not.
  virtual bool Open(const QString& address) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool Open(const QString& address) override;

  // The URL the desktop gets for an address: an address with a scheme as
  // written, a bare host name ("www.example.com") as an http address, as
  // the Windows shell took it.
  static QUrl ToUrl(const QString& address);
};

}  // namespace kalvento
