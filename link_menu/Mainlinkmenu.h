// TFormMainLinkMenu: the operator's menu window (program Brovinta_MENU).
//
// A fixed 1024 x 768 window, centred, with 28 panels of 300 x 55 pixels in
// three columns (left 32, 358 and 685), two title panels and the label
// "RS v7.4". Each panel's caption begins with its key character and a point.
// The operator chooses an action by clicking its panel or pressing its key;
// letter case does not matter:
//   - PanelClick: the key is the first character of the caption. "9", "G",
//     "H", "I", "N", "T" do nothing; "X" closes the menu; "E" opens the link
//     log; any other runs Execute.
//   - FormKeyDown (key codes): A, B, C, D, F, J, K, L, M, P, R, S run Execute
//     with the caption of their panel; E opens the link log; X and Escape
//     close the menu; nothing else. Letters are keys, not characters: under
//     a Cyrillic layout the key labelled A is still A (PhysicalKeys).
//   - FormKeyPress (characters): Escape closes the menu; "1" to "8" run
//     Execute with the caption of their panel.
// Execute(key, caption) refuses with "Link NIJE startovan!" when the link
// service does not run (the menu stays open), else opens the parameter
// dialog TFormSendCmd for the action; when the link lost the printer during
// the action the menu closes (and the program ends) after the dialog.
// The link log is Local_Install_Dir + "/Logs/LINK_log.txt", opened with the
// desktop's viewer for text files.
// Failures of the handlers are shown in the error box; the menu stays open.
//
// Construction throws MenuError("Link NIJE startovan!") when the link does
// not run, and MenuError("Nema kljuceva u registry-ju!") (from the dialog)
// when the machine settings name no installation root.
// GUI thread only; needs a QApplication.
#pragma once

#include <QWidget>
#include <memory>

#include "Clock.h"
#include "MachineSettings.h"
#include "P40_sendcmd.h"

class QKeyEvent;
class QLabel;

namespace kalvento {

class MenuPanel;

class TFormMainLinkMenu final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Kalvento - LINK_MENU v7.4.40";

  TFormMainLinkMenu(MachineSettings machine, const Clock& clock, SendTimings timings = {}, QWidget* parent = nullptr);

  // Whether the link service runs (its "BrovintaStarted" lock is held).
  static bool LinkRunning();

  void PanelClick(MenuPanel* panel);
  void FormKeyPress(QChar key);
  // True when the key was one of the window's (then it goes no further).
  bool FormKeyDown(int key);
  // Throws MenuError("Link NIJE startovan!").
  void Execute(char key, const QString& caption);
  // Throws MenuError("Nema kljuceva u registry-ju!") without an installation
  // root, or with the log's path when it is missing or cannot be opened.
  void OpenLinkLog();

  TFormSendCmd& SendCmd() { return *sendCmd_; }
  const std::vector<MenuPanel*>& Panels() const { return panels_; }
  // The first panel whose caption begins with `key`; null when none.
  MenuPanel* PanelFor(QChar key) const;

  // The title panels and the label.
  QLabel* TitlePanel = nullptr;    // "Brovinta menu"
  QLabel* CompanyPanel = nullptr;  // "Kalvento Retail Solutions"
  QLabel* VersionLabel = nullptr;  // "RS v7.4"

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Runs a handler; its failure goes to the error box.
  template <typename Handler>
  void Guarded(Handler handler);
  void ExecuteFor(QChar key);

  MachineSettings machine_;
  std::vector<MenuPanel*> panels_;
  TFormSendCmd* sendCmd_ = nullptr;  // owned as a child
};

}  // namespace kalvento
