/*
 * Translates Qt's input into the navigation's codes. Neither function keeps state: a key goes
 * through a switch to a single code, while modifiers and buttons are gathered as flags in one
 * value.
 */
#include "app/virtual_keys.h"

#include <QMouseEvent>
#include <Qt>

#include "navigation/view_input.h"

std::uint16_t VirtualKeyCode(int qtKey) {
  // Qt reports the keypad's arrows and paging keys under these same codes, told apart only by a
  // modifier, so they are mapped too.
  switch (qtKey) {
    case Qt::Key_PageUp:
      return kKeyPageUp;
    case Qt::Key_PageDown:
      return kKeyPageDown;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    default:
      return 0;  // moves nothing; the walker's text is still rewritten
  }
}

// The keys and buttons held during a pointer move.
TShiftState ShiftState(const QMouseEvent& event) {
  TShiftState shift = 0;
  // buttons() gives what is held down; button() would be Qt::NoButton during a move.
  const Qt::MouseButtons buttons = event.buttons();
  const Qt::KeyboardModifiers keys = event.modifiers();
  // Each test adds its own flag, so Shift with a left drag gives ssShift | ssLeft, and nothing
  // held gives 0.
  if (keys & Qt::ShiftModifier) shift |= ssShift;
  if (keys & Qt::AltModifier) shift |= ssAlt;
  if (keys & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}
