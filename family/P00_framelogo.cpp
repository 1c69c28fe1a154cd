#include "P00_framelogo.h"

#include <QLabel>
#include <QMouseEvent>

namespace kalvento {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);

// The check tool's box: three lines of this height, captions in a column of
// this width, the addresses after them.
constexpr int kLineTop = 3;
constexpr int kLineHeight = 18;
constexpr int kCaptionLeft = 6;
constexpr int kCaptionWidth = 64;
constexpr int kAddressLeft = kCaptionLeft + kCaptionWidth + 2;
// The launcher's strip: both addresses this far from its ends.
constexpr int kStripMargin = 8;

QFont FrameFont() {
  QFont font("Verdana");
  font.setPixelSize(11);
  return font;
}

}  // namespace

TFrame1::TFrame1(Layout layout, const ContactAddresses& addresses, QWidget* parent)
    : QFrame(parent), layout_(layout), opener_(std::make_unique<DesktopUrlOpener>()) {
  setObjectName("Frame1");
  setFont(FrameFont());
  setAutoFillBackground(true);
  const QColor text = layout_ == Layout::Launcher ? kWhite : kNavy;
  LabelMail = AddressLabel(addresses.Mail, text);
  LabelMail->setObjectName("LabelMail");
  LabelWebMD = AddressLabel(addresses.Web, text);
  LabelWebMD->setObjectName("LabelWebMD");
  LabelDownload = AddressLabel(addresses.Download, text);
  LabelDownload->setObjectName("LabelDownload");
  CaptionMail = Caption("mail:", text);
  CaptionWeb = Caption("web:", text);
  CaptionDownload = Caption("download:", text);
  if (layout_ == Layout::Launcher) {
    LayOutLauncher();
  } else {
    LayOutCheckTool();
  }
}

TFrame1::~TFrame1() = default;

void TFrame1::SetOpener(std::unique_ptr<UrlOpener> opener) {
  if (opener) opener_ = std::move(opener);
}

QLabel* TFrame1::AddressLabel(const std::string& address, const QColor& colour) {
  auto* label = new QLabel(QString::fromStdString(address), this);
  // An address is shown as written, never read as markup.
  label->setTextFormat(Qt::PlainText);
  QFont underlined = font();
  underlined.setUnderline(true);
  label->setFont(underlined);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setCursor(Qt::PointingHandCursor);
  // The box is narrow; a long address is cut at its edge but still shown whole here.
  label->setToolTip(QString::fromStdString(address));
  label->installEventFilter(this);
  label->setVisible(!address.empty());
  return label;
}

QLabel* TFrame1::Caption(const char* text, const QColor& colour) {
  auto* label = new QLabel(text, this);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

void TFrame1::LayOutLauncher() {
  setFixedSize(kLauncherWidth, kLauncherHeight);
  setFrameShape(QFrame::NoFrame);
  QPalette strip = palette();
  strip.setColor(QPalette::Window, kNavy);
  setPalette(strip);
  for (QLabel* hidden : {LabelWebMD, CaptionMail, CaptionWeb, CaptionDownload}) hidden->hide();
  LabelMail->adjustSize();
  LabelDownload->adjustSize();
  LabelMail->move(kStripMargin, (height() - LabelMail->height()) / 2);
  LabelDownload->move(width() - kStripMargin - LabelDownload->width(), (height() - LabelDownload->height()) / 2);
}

void TFrame1::LayOutCheckTool() {
  setFixedSize(kCheckToolWidth, kCheckToolHeight);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setLineWidth(1);
  const struct {
    QLabel* caption;
    QLabel* address;
  } lines[] = {{CaptionMail, LabelMail}, {CaptionWeb, LabelWebMD}, {CaptionDownload, LabelDownload}};
  int top = kLineTop;
  for (const auto& line : lines) {
    line.caption->setGeometry(kCaptionLeft, top, kCaptionWidth, kLineHeight);
    line.address->setGeometry(kAddressLeft, top, kCheckToolWidth - kAddressLeft - 3, kLineHeight);
    // A line without an address says nothing: its caption goes too.
    line.caption->setVisible(line.address->isVisibleTo(this));
    top += kLineHeight;
  }
}

void TFrame1::LabelMailClick() { opener_->Open("mailto:" + LabelMail->text()); }

void TFrame1::LabelWebClick(const QLabel* clicked) {
  if (clicked != nullptr) opener_->Open(clicked->text());
}

bool TFrame1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* release = static_cast<QMouseEvent*>(event);
    const auto* label = qobject_cast<QLabel*>(watched);
    // A click counts where the button comes up over the label it went down on.
    if (release->button() == Qt::LeftButton && label != nullptr &&
        label->rect().contains(release->position().toPoint())) {
      if (label == LabelMail) {
        LabelMailClick();
      } else {
        LabelWebClick(label);
      }
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kalvento
