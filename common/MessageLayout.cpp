/*
 * Works from the inside out: the label's size fixes the group box, the box places the button, and
 * both give the client area, so each step needs the ones above it.
 */
#include "MessageLayout.h"

#include <algorithm>

namespace kalvento {

MessageLayout LayOutMessage(const MessageLayoutRules& rules, int labelWidth, int labelHeight) {
  MessageLayout at;
  // Not a plain minimum: with widenBelow 100 and widenTo 150, a width of 90 becomes 150 but 120
  // stays.
  at.label = {rules.labelLeft, rules.labelTop, labelWidth < rules.widenBelow ? rules.widenTo : labelWidth,
              std::max(labelHeight, rules.minLabelHeight)};
  at.groupBox = {rules.groupLeft, rules.groupTop, at.label.width + 2 * rules.labelLeft,
                 at.label.height + 2 * rules.labelTop};
  // Centred under the group box; an odd remainder rounds toward zero.
  at.button = {at.groupBox.left + (at.groupBox.width - rules.buttonWidth) / 2, at.groupBox.Bottom() + rules.buttonGap,
               rules.buttonWidth, rules.buttonHeight};
  at.clientWidth = at.groupBox.Right() + rules.rightMargin;
  at.clientHeight = at.button.Bottom() + rules.bottomMargin;
  return at;
}

}  // namespace kalvento
