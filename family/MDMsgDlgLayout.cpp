#include "MDMsgDlgLayout.h"

#include <algorithm>

namespace kalvento {
namespace {

constexpr int kNarrowLabel = 230;
constexpr int kWidenedLabel = 260;
constexpr int kMessageLeft = 16;
constexpr int kParameterLeft = 48;  // right of the caption "#1"
constexpr int kLabelTop = 24;
constexpr int kBoxExtraHeight = 48;
constexpr int kButtonGap = 12;

QSize Widened(QSize label) {
  if (label.width() < kNarrowLabel) label.setWidth(kWidenedLabel);
  return label;
}

}  // namespace

MDMsgDlgLayout LayOutMDMsgDlg(const MDMsgDlgLayoutInput& input) {
  MDMsgDlgLayout layout;
  const QSize message = Widened(input.message);
  layout.messageLabel = QRect(QPoint(kMessageLeft, kLabelTop), message);
  int boxesHeight = message.height() + kBoxExtraHeight;
  // The message needs 16 pixels on either side; the parameter 48 on the left
  // and 16 on the right. Taking the wider of the two means neither label is
  // ever cut: with a parameter label a little narrower than the message
  // label, the message's width alone would clip its end.
  int clientWidth = message.width() + 2 * kMessageLeft;
  layout.groupBox2Visible = input.hasParameter;
  if (input.hasParameter) {
    const QSize parameter = Widened(input.parameter);
    layout.parameterLabel = QRect(QPoint(kParameterLeft, kLabelTop), parameter);
    clientWidth = std::max(clientWidth, parameter.width() + kParameterLeft + kMessageLeft);
    layout.groupBox2 = QRect(0, boxesHeight, 0, parameter.height() + kBoxExtraHeight);
    boxesHeight += layout.groupBox2.height();
  }
  layout.groupBox1 = QRect(0, 0, clientWidth, message.height() + kBoxExtraHeight);
  layout.groupBox2.setWidth(clientWidth);
  layout.client = QSize(clientWidth, boxesHeight + kMDMsgButtonHeight + 32);
  layout.icon = QPoint(16, boxesHeight + 15);

  layout.okVisible = input.withOk;
  layout.cancelVisible = input.withCancel;
  const int buttonTop = boxesHeight + 16;
  const QSize button(kMDMsgButtonWidth, kMDMsgButtonHeight);
  if (input.withOk && input.withCancel) {
    layout.ok = QRect(QPoint(kMDMsgIconSize + 32, buttonTop), button);
    layout.cancel = QRect(QPoint(layout.ok.x() + kMDMsgButtonWidth + kButtonGap, buttonTop), button);
  } else {
    const QRect centred(QPoint((clientWidth - kMDMsgButtonWidth) / 2, buttonTop), button);
    (input.withCancel ? layout.cancel : layout.ok) = centred;
  }
  return layout;
}

MDMsgFocus MDMsgFocusedButton(bool withOk, bool withCancel, bool okFocused) {
  if (withOk && okFocused) return MDMsgFocus::Ok;
  if (withCancel) return MDMsgFocus::Cancel;
  if (withOk) return MDMsgFocus::Ok;
  return MDMsgFocus::None;
}

}  // namespace kalvento
