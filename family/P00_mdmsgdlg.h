// TFormMDMsgDlg: the family's numbered message dialog.
//
// A caller names a message of the catalogue (MDMsgCatalogue) by its number,
// adds one parameter text, picks the icon and the buttons, and learns whether
// the operator confirmed with OK:
//
//   TFormMDMsgDlg dialog;
//   if (!dialog.ShowMessageDlg(103, path, 1, true, false, true)) ...
//
// The caption is "MSG - " and the number + 1000; the message stands in the
// upper box, the parameter (shown also when empty) in the lower box beside
// "#1"; texts are shown as written, never as markup. The dialog sizes itself
// to its texts (MDMsgDlgLayout). Keys reach the dialog before its buttons:
// without Cancel any key that types a character (Esc and Enter included)
// closes it with OK; with Cancel, Enter presses the focused button and Esc
// cancels. Closing the window otherwise counts as not OK.
//
// Created once by a program and reused for every message. GUI thread only;
// needs a QApplication.
#pragma once

#include <QDialog>
#include <array>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kalvento {

class TFormMDMsgDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit TFormMDMsgDlg(QWidget* parent = nullptr);

  // Shows message n modally with `parameter` (UTF-8); kind 0 information,
  // 1 warning, 2 confirmation, 3 error (another kind shows no icon). True
  // exactly when the dialog closed with OK.
  bool ShowMessageDlg(int n, const std::string& parameter, int kind, bool withOk, bool withCancel, bool okFocused);

  // Message n of the catalogue; empty for an empty slot or a number outside it.
  QString MessageText(int n) const;

  // Children, owned by the dialog.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* LabelMsg = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label1 = nullptr;  // the caption "#1"
  QLabel* LabelPar = nullptr;
  QLabel* ImageInfo = nullptr;
  QLabel* ImageWarn = nullptr;
  QLabel* ImageConf = nullptr;
  QLabel* ImageErr = nullptr;
  QPushButton* BitBtn1 = nullptr;  // OK
  QPushButton* BitBtn2 = nullptr;  // Cancel

  bool HasParameter() const { return hasParameter_; }
  int Kind() const { return kind_; }
  bool WithOk() const { return withOk_; }
  bool WithCancel() const { return withCancel_; }
  bool OkFocused() const { return okFocused_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The layout and the focus for the current texts and choices.
  void FormShow();
  // True when the key closed the dialog.
  bool FormKeyPress(const QKeyEvent& event);

  bool hasParameter_ = true;
  int kind_ = 0;
  bool withOk_ = true;
  bool withCancel_ = false;
  bool okFocused_ = true;
};

}  // namespace kalvento
