// Closes the modal windows a test opens, and keeps what they showed.
//
// While it lives, it looks every 20 ms for the application's active modal
// window; a message box is recorded (icon, caption, text), optionally saved
// as a picture, and closed with OK; the check tool's message window is
// recorded, handed to `onMessageWindow` and closed with OK.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "P00_msgform.h"

namespace kalvento::testing {

class ModalWatcher {
 public:
  struct Shown {
    QMessageBox::Icon icon = QMessageBox::NoIcon;  // NoIcon for the message window
    std::string caption;
    std::string text;
    bool messageWindow = false;
    std::string below;  // a box's informative text, as shown (HTML)
  };

  ModalWatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }

  // The next message box is saved as this picture (artifacts/<name>).
  void SaveNextBoxAs(std::string name) { pictureName_ = std::move(name); }

  std::vector<Shown> shown;
  std::function<void(TFormMsg&)> onMessageWindow;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      shown.push_back({box->icon(), box->windowTitle().toStdString(), box->text().toStdString(), false,
                       box->informativeText().toStdString()});
      if (!pictureName_.empty()) {
        const std::filesystem::path picture = std::filesystem::current_path() / "artifacts" / pictureName_;
        std::filesystem::create_directories(picture.parent_path());
        box->grab().save(QString::fromStdString(picture.string()));
        std::cout << "Screenshot: " << picture.string() << std::endl;
        pictureName_.clear();
      }
      box->button(QMessageBox::Ok)->click();
    } else if (auto* window = qobject_cast<TFormMsg*>(modal)) {
      shown.push_back(
          {QMessageBox::NoIcon, window->windowTitle().toStdString(), window->LabelMsg->text().toStdString(), true, {}});
      if (onMessageWindow) onMessageWindow(*window);
      window->Button1->click();
    }
  }

  QTimer timer_;
  std::string pictureName_;
};

}  // namespace kalvento::testing
