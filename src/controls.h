// The main window as the rest of the program sees it: the controls by name
// and the operations on them. The window (app/) implements the operations,
// and the batch worker and the handlers call them without knowing the
// window. Every operation may be called from the GUI thread or from the
// batch worker; a worker's call is carried out on the GUI thread while the
// worker waits.
#pragma once

#include "text.h"

// The controls of the main window, in the order of its layout table.
enum class Control {
  MakerLink,
  MainStatusBar,
  ThirdServiceRadio,
  BaiduRadio,
  SinaRadio,
  ServiceLabel,
  InputHintLabel,
  OutputEdit,
  OutputGroup,
  InputEdit,
  InputGroup,
  StartButton,
};

// The controls a batch disables before it starts and enables again at its
// end, in this order.
inline constexpr Control BatchLockedControls[] = {Control::SinaRadio, Control::BaiduRadio,
                                                  Control::ThirdServiceRadio, Control::StartButton};

// The box's whole content, line breaks as CR LF (InputEdit).
Text GetText(Control control);
// Replaces the whole content; the empty text clears the box (OutputEdit).
void SetText(Control control, const Text& text);
// Inserts the text after the last character, caret moved there and scrolled
// into view; the user cannot undo the insertion (OutputEdit).
void AppendText(Control control, const Text& text);
// True exactly when the radio shows its check mark.
bool IsChecked(Control control);
// Sets or clears the check mark; raises no event.
void SetChecked(Control control, bool checked);
// Enables or disables a radio or the start button.
void SetEnabled(Control control, bool enabled);
