// TFormFPCheck: the main window of the connection check tool Proveravac.
//
// "Kalvento - Proveravac v1.3.36", a fixed client area of 472 x 188, centred
// on the screen: the title panels "Proveravac" (white on navy) and "Kalvento
// solution" (navy on white), the large raised Panel1 whose click runs the
// port scan (PortScan), and at the lower right the contact frame (full
// build) or the label "RS v1.3" (reduced build, whose Panel1 reads "Proveri
// vezu sa FP550").
//
// During a scan the window keeps repainting (the line pumps events while it
// waits) and shows under Panel1 which port is asked, how far the scan is and
// for how long this port has kept it (LabelProgress); operator input to it —
// clicks, keys, closing — is dropped, so a second scan cannot start inside
// the first, except "Prekini (Esc)" (ButtonCancel) and Escape, which end the
// scan at the next look at the line ("Provera prekinuta!" and the ports
// tried). The closing box lists every port tried and what answered there. The findings come in message
// boxes; the paper prompt in the message window TFormMsg. After a scan that
// found the printer its port stays open until the next scan or the end. A
// printer lost during the display question ends the program (the event loop
// exits with 1).
//
// The window listens for "DravOnlyOne" (the reduced build for
// "DravOnlyOne_RS", FocusName) and comes to the front when a later start
// asks. It owns the printer side (CheckToolPrinter)
// and the message window. GUI thread only; needs a QApplication.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "CheckToolOperators.h"
#include "CheckToolPrinter.h"
#include "FocusListener.h"
#include "MachineSettings.h"
#include "PortScan.h"

class QLabel;
class QPushButton;

namespace kalvento {

class TFormMsg;
class TFrame1;

enum class CheckToolEdition { Full, Reduced };

class TFormFPCheck final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Kalvento - Proveravac v1.3.36";
  // "Come to the front": the full build's name, which a refused start sends;
  // the reduced build listens under its own, so that it never takes the
  // full tool's call.
  static constexpr const char* kFocusName = "DravOnlyOne";
  static constexpr const char* kReducedFocusName = "DravOnlyOne_RS";
  static const char* FocusName(CheckToolEdition edition) {
    return edition == CheckToolEdition::Full ? kFocusName : kReducedFocusName;
  }
  static constexpr int kClientWidth = 472;
  static constexpr int kClientHeight = 188;

  TFormFPCheck(CheckToolEdition edition, MachineSettings machine, QWidget* parent = nullptr);
  ~TFormFPCheck() override;

  CheckToolEdition Edition() const { return edition_; }

  // The port scan, its findings in message boxes; ignored while a scan runs
  // (an empty result).
  ScanResult Panel1Click();
  bool Scanning() const { return scanning_; }
  // Later scans ask only `port` (PortScan::ScanOnly); empty: all.
  void ScanOnly(std::string port) { onlyPort_ = std::move(port); }
  // Ends a running scan at its next look at the line.
  void CancelScan();
  // Restores the window and brings it to the front ("DravOnlyOne").
  void BringToFront();

  CheckToolPrinter& Printer() { return *printer_; }
  TFormMsg& FormMsg() { return *formMsg_; }
  bool ListensForFocus() const { return focus_ && focus_->Listening(); }

  // Children, owned by the window. Frame1 only in the full build,
  // LabelVersion only in the reduced one.
  QLabel* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QLabel* Panel3 = nullptr;
  TFrame1* Frame1 = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelProgress = nullptr;      // shown during a scan
  QPushButton* ButtonCancel = nullptr;  // shown during a scan

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildPanels();
  // True for operator input meant for this window (not for a box it shows).
  bool IsInputToThisWindow(QObject* watched, const QEvent* event) const;
  // The line's pump: events, the progress line, and a cancel thrown as
  // ScanCancelled.
  void PumpDuringScan();
  void ShowProgress();

  const CheckToolEdition edition_;
  const MachineSettings machine_;
  bool scanning_ = false;
  bool cancelRequested_ = false;
  std::string onlyPort_;
  std::string probingText_;
  QElapsedTimer onThisPort_;
  int shownSeconds_ = -1;
  bool centred_ = false;
  TFormMsg* formMsg_ = nullptr;  // child window, owned by this one
  std::unique_ptr<MsgFormOperator> operator_;
  std::unique_ptr<CheckToolPrinter> printer_;
  std::unique_ptr<FocusListener> focus_;
};

}  // namespace kalvento
