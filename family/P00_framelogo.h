// TFrame1: the contact frame of the launcher and the connection check tool.
//
// Clickable, underlined addresses of the maker: the support e-mail
// (LabelMail), the download address (LabelDownload) and, in the check
// tool's layout, the company's web address (LabelWebMD). A click on the
// e-mail hands "mailto:" + the address to the opener; a click on a web label
// hands the label's text exactly as shown. The addresses come from the
// deployment (ContactAddresses); an empty one hides its label (and, in the
// check tool's layout, its caption).
//
// Layouts:
//   Launcher  — a navy strip 521 x 25, white LabelMail at the left and
//               LabelDownload at the right;
//   CheckTool — a raised box 220 x 60 with three navy lines "mail:",
//               "web:", "download:", each followed by its label.
//
//   TFrame1 contact(TFrame1::Layout::CheckTool,
//                   ContactAddresses::FromMachine(machine), window);
//   contact.move(244, 122);
//
// The frame owns its opener (DesktopUrlOpener unless replaced with
// SetOpener, as tests do). A child widget of its parent; GUI thread only.
#pragma once

#include <QFrame>
#include <memory>

#include "ContactAddresses.h"
#include "UrlOpener.h"

class QLabel;

namespace kalvento {

class TFrame1 final : public QFrame {
  Q_OBJECT

 public:
  enum class Layout { Launcher, CheckTool };

  static constexpr int kLauncherWidth = 521;
  static constexpr int kLauncherHeight = 25;
  static constexpr int kCheckToolWidth = 220;
  static constexpr int kCheckToolHeight = 60;

  TFrame1(Layout layout, const ContactAddresses& addresses, QWidget* parent = nullptr);
  ~TFrame1() override;

  Layout FrameLayout() const { return layout_; }
  // Replaces the opener the clicks go to; the frame owns it.
  void SetOpener(std::unique_ptr<UrlOpener> opener);

  // What a click on the labels does.
  void LabelMailClick();
  void LabelWebClick(const QLabel* clicked);

  // Children, owned by the frame. LabelWebMD and the captions are hidden in
  // the launcher's layout.
  QLabel* LabelMail = nullptr;
  QLabel* LabelWebMD = nullptr;
  QLabel* LabelDownload = nullptr;
  QLabel* CaptionMail = nullptr;
  QLabel* CaptionWeb = nullptr;
  QLabel* CaptionDownload = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* AddressLabel(const std::string& address, const QColor& colour);
  QLabel* Caption(const char* text, const QColor& colour);
  void LayOutLauncher();
  void LayOutCheckTool();

  const Layout layout_;
  std::unique_ptr<UrlOpener> opener_;
};

}  // namespace kalvento
