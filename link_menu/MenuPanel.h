// MenuPanel: one panel of the menu window, a raised box with a caption that
// reports a click (press and release of the left button inside it).
// GUI thread only.
#pragma once

#include <QLabel>

namespace kalvento {

class MenuPanel final : public QLabel {
  Q_OBJECT

 public:
  MenuPanel(const QString& caption, QWidget* parent);

 signals:
  void Clicked(MenuPanel* panel);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace kalvento
