// MessageLayout: where the parts of the family's message windows go.
//
// The link's important-message window and the check tool's message window
// are built alike: a label that sizes itself to the text, inside a group box,
// an OK button centred under the group box, and the window around them. They
// differ only in their measures (MessageLayoutRules); the arithmetic is here,
// once, with no window framework, so it can be checked by plain tables.
#pragma once

namespace kalvento {

struct MessageRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int Right() const { return left + width; }   // first column past the rectangle
  int Bottom() const { return top + height; }  // first row past the rectangle
  bool operator==(const MessageRect&) const = default;
};

// The measures of one message window, in pixels.
struct MessageLayoutRules {
  int buttonWidth = 0;
  int buttonHeight = 0;
  // The group box's place in the window.
  int groupLeft = 0;
  int groupTop = 0;
  // The label's place in the group box; the group box is the label plus
  // these offsets on both sides.
  int labelLeft = 0;
  int labelTop = 0;
  // A label narrower than `widenBelow` is made `widenTo` wide, so a short
  // text still gets a window of a reasonable size.
  int widenBelow = 0;
  int widenTo = 0;
  // A label lower than this is made this high.
  int minLabelHeight = 0;
  // Rows between the group box and the button.
  int buttonGap = 0;
  // The window's client area reaches this far past the group box's right
  // edge and past the button's bottom.
  int rightMargin = 0;
  int bottomMargin = 0;
};

// Rectangles relative to their parents: the label within the group box, the
// group box and the button within the window's client area.
struct MessageLayout {
  MessageRect label;
  MessageRect groupBox;
  MessageRect button;
  int clientWidth = 0;
  int clientHeight = 0;

  bool operator==(const MessageLayout&) const = default;
};

// Lays a window out around a label whose natural size (the size it takes to
// show its text) is `labelWidth` x `labelHeight`.
MessageLayout LayOutMessage(const MessageLayoutRules& rules, int labelWidth, int labelHeight);

}  // namespace kalvento
