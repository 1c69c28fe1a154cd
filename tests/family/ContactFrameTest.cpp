// The contact frame in both layouts: what a click hands to the desktop, which
// labels an empty address hides, and how the frame looks.
#include "P00_framelogo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "MachineSettings.h"

namespace kalvento {
namespace {

// Builds TFrame1 contact frames inside the test process, sends their labels synthetic mouse events
// and checks what comes out. An address the frame hands on lands in a vector owned by the test,
// through a RecordingOpener set with SetOpener, so no desktop is involved. The addresses are
// either kAddresses, literals, or read from a temporary settings file by way of MachineSettings
// and ContactAddresses::FromMachine. The frame tests call App() first, since Qt needs a
// QApplication before a widget is constructed; the last test only converts strings to URLs and
// goes without.
QApplication& App() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must be
  // static, not locals of the first call.
  static int argc = 1;
  static char name[] = "family-test";
  static char* argv[] = {name, nullptr};
  // Created on the first call and never deleted, so its destructor does not run among the static
  // destructors at exit.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Keeps every address it is asked to open.
class RecordingOpener final : public UrlOpener {
 public:
  // Borrows the vector. The frame owns the opener, so a test must declare the vector before the
  // frame for it to be destroyed after it.
  explicit RecordingOpener(std::vector<QString>& opened) : opened_(&opened) {}
  bool Open(const QString& address) override {
    opened_->push_back(address);
    return true;
  }

 private:
  std::vector<QString>* const opened_;
};

// Machine settings in a file of their own, as a deployment writes them.
class MachineFile {
 public:
  explicit MachineFile(const std::string& text) {
    // mkdtemp writes the folder's final name over the X's, so the pattern has to be a modifiable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvento-family-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before Machine() can name it.
    std::ofstream(folder_ / "kalvento.conf") << text;
  }
  ~MachineFile() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, and an exception
    // leaving a destructor would end the whole run.
    std::filesystem::remove_all(folder_, ignored);
  }
  MachineSettings Machine() const { return MachineSettings((folder_ / "kalvento.conf").string()); }

 private:
  std::filesystem::path folder_;
};

const ContactAddresses kAddresses{"podrska@kalvento.rs", "www.kalvento.rs", "www.kalvento.rs/preuzmi"};

// A left click on `label` (button down and up over it), or a release at
// `releaseAt` when the pointer has left the label.
void Click(QLabel* label, QPoint releaseAt = QPoint(2, 2)) {
  const QPointF down(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, down, label->mapToGlobal(down), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  const QPointF up(releaseAt);
  // The buttons argument is the state after the event: the left button is still held in the press,
  // and none is in the release.
  QMouseEvent release(QEvent::MouseButtonRelease, up, label->mapToGlobal(up), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // sendEvent delivers before it returns, so callers can check the recorded addresses right after
  // Click without running an event loop.
  QApplication::sendEvent(label, &release);
}

void SavePicture(QWidget& widget, const std::string& name) {
  const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / name;
  std::filesystem::create_directories(picture.parent_path());
  // A failed ASSERT leaves only this function; the calling test is marked failed but carries on.
  ASSERT_TRUE(widget.grab().save(QString::fromStdString(picture.string())));
  std::cout << "Screenshot: " << picture.string() << std::endl;
}

TEST(ContactFrameTest, ClicksHandTheDesktopExactlyTheAddressAsShown) {
  App();
  const struct {
    TFrame1::Layout layout;
    // A pointer to member lets the table name a label before the frame exists; `frame.*c.label`
    // resolves it for each case.
    QLabel* TFrame1::*label;
    QString opened;
  } cases[] = {
      {TFrame1::Layout::CheckTool, &TFrame1::LabelMail, "mailto:podrska@kalvento.rs"},
      {TFrame1::Layout::CheckTool, &TFrame1::LabelWebMD, "www.kalvento.rs"},
      {TFrame1::Layout::CheckTool, &TFrame1::LabelDownload, "www.kalvento.rs/preuzmi"},
      {TFrame1::Layout::Launcher, &TFrame1::LabelMail, "mailto:podrska@kalvento.rs"},
      {TFrame1::Layout::Launcher, &TFrame1::LabelDownload, "www.kalvento.rs/preuzmi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened.toStdString());
    // A fresh vector for each case, compared whole below, so opening twice fails as surely as
    // opening nothing.
    std::vector<QString> opened;
    TFrame1 frame(c.layout, kAddresses);
    frame.SetOpener(std::make_unique<RecordingOpener>(opened));
    frame.show();
    Click(frame.*c.label);
    EXPECT_EQ(opened, std::vector<QString>{c.opened});
  }
}

TEST(ContactFrameTest, AButtonReleasedOutsideTheLabelOpensNothing) {
  App();
  std::vector<QString> opened;
  TFrame1 frame(TFrame1::Layout::CheckTool, kAddresses);
  frame.SetOpener(std::make_unique<RecordingOpener>(opened));
  frame.show();
  // x = -5 lies left of the label whatever its size. The release still goes to the label, as Qt
  // does for the widget that took the press.
  Click(frame.LabelMail, QPoint(-5, 40));
  EXPECT_TRUE(opened.empty());
}

TEST(ContactFrameTest, AddressesComeFromTheMachineSettingsAndAnEmptyOneHidesItsLine) {
  App();
  // The spaces around Mail's value must be trimmed, and the absent Web key must read as empty.
  const MachineFile file(
      "[Kalvento]\nLocal_Install_Dir=/opt/kalvento\n[Contact]\nMail = podrska@kalvento.rs \n"
      "Download=www.kalvento.rs/preuzmi\n");
  const ContactAddresses addresses = ContactAddresses::FromMachine(file.Machine());
  EXPECT_EQ(addresses.Mail, "podrska@kalvento.rs");
  EXPECT_EQ(addresses.Web, "");
  EXPECT_EQ(addresses.Download, "www.kalvento.rs/preuzmi");

  TFrame1 box(TFrame1::Layout::CheckTool, addresses);
  // A child of a frame not yet shown is never visible, so without show() the hidden-label checks
  // would pass for nothing.
  box.show();
  EXPECT_TRUE(box.LabelMail->isVisible());
  EXPECT_TRUE(box.CaptionMail->isVisible());
  EXPECT_FALSE(box.LabelWebMD->isVisible());
  EXPECT_FALSE(box.CaptionWeb->isVisible());
  EXPECT_TRUE(box.LabelDownload->isVisible());

  // Here the mail line is hidden because its address is empty, the web line because of the layout,
  // although it has an address.
  TFrame1 strip(TFrame1::Layout::Launcher, ContactAddresses{"", "www.kalvento.rs", "https://kalvento.rs"});
  strip.show();
  EXPECT_FALSE(strip.LabelMail->isVisible());
  EXPECT_FALSE(strip.LabelWebMD->isVisible()) << "the launcher shows no company address";
  EXPECT_TRUE(strip.LabelDownload->isVisible());
}

TEST(ContactFrameTest, NoAddressesAtAllLeaveAnEmptyFrame) {
  App();
  // There is no [Contact] section at all, so all three addresses fall back to empty.
  const MachineFile file("[Kalvento]\nLocal_Install_Dir=/opt/kalvento\n");
  TFrame1 box(TFrame1::Layout::CheckTool, ContactAddresses::FromMachine(file.Machine()));
  box.show();
  for (const QLabel* label :
       {box.LabelMail, box.LabelWebMD, box.LabelDownload, box.CaptionMail, box.CaptionWeb, box.CaptionDownload}) {
    EXPECT_FALSE(label->isVisible()) << label->objectName().toStdString();
  }
}

TEST(ContactFrameTest, TheTwoLayoutsAndTheirPictures) {
  App();
  TFrame1 strip(TFrame1::Layout::Launcher, kAddresses);
  strip.show();
  EXPECT_EQ(strip.size(), QSize(521, 25));
  EXPECT_EQ(strip.palette().color(QPalette::Window), QColor(0, 0, 128));
  EXPECT_EQ(strip.LabelMail->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_LT(strip.LabelMail->geometry().right(), strip.LabelDownload->geometry().left());
  // QRect::right() is the last column inside the rectangle: with a width of 521 and a margin of 8
  // that is column 512.
  EXPECT_EQ(strip.LabelDownload->geometry().right(), 521 - 8 - 1) << "the download address sits at the right";
  EXPECT_TRUE(strip.LabelMail->font().underline());
  EXPECT_EQ(strip.LabelMail->font().pixelSize(), 11);
  SavePicture(strip, "contact-frame-launcher.png");

  TFrame1 box(TFrame1::Layout::CheckTool, kAddresses);
  box.show();
  EXPECT_EQ(box.size(), QSize(220, 60));
  EXPECT_EQ(box.frameShadow(), QFrame::Raised);
  EXPECT_EQ(box.CaptionWeb->text(), "web:");
  EXPECT_EQ(box.LabelWebMD->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  // Three lines, one under the other, each caption beside its address.
  EXPECT_LT(box.LabelMail->y(), box.LabelWebMD->y());
  EXPECT_LT(box.LabelWebMD->y(), box.LabelDownload->y());
  EXPECT_EQ(box.CaptionDownload->y(), box.LabelDownload->y());
  EXPECT_LE(box.LabelDownload->geometry().bottom(), 60);
  SavePicture(box, "contact-frame-check-tool.png");
}

TEST(ContactFrameTest, AnAddressIsShownAsWrittenNeverAsMarkup) {
  App();
  TFrame1 box(TFrame1::Layout::CheckTool, ContactAddresses{"<b>podrska</b>@kalvento.rs", "", ""});
  // QLabel's default format, AutoText, would take the tags for rich text and show the name in
  // bold.
  EXPECT_EQ(box.LabelMail->textFormat(), Qt::PlainText);
  EXPECT_EQ(box.LabelMail->text(), "<b>podrska</b>@kalvento.rs");
}

TEST(DesktopUrlOpenerTest, AddressesBecomeTheUrlsTheDesktopOpens) {
  const struct {
    const char* address;
    const char* url;
  } cases[] = {
      {"mailto:podrska@kalvento.rs", "mailto:podrska@kalvento.rs"},
      {"www.kalvento.rs", "http://www.kalvento.rs"},
      {"https://kalvento.rs/preuzimanje", "https://kalvento.rs/preuzimanje"},
      {"www.kalvento.rs/preuzmi", "http://www.kalvento.rs/preuzmi"},
      {"http://kalvento.rs/a b", "http://kalvento.rs/a%20b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesktopUrlOpener::ToUrl(c.address).toString(QUrl::FullyEncoded).toStdString(), c.url) << c.address;
  }
}

}  // namespace
}  // namespace kalvento
