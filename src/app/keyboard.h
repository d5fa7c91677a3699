// What the window does with the keys it handles itself, before any control
// sees them, and the focus moves they cause. Pure rules over the layout;
// the message loop applies them.
#pragma once

#include <functional>
#include <optional>

#include "controls.h"

enum class Key { Escape, Tab, Left, Right, Up, Down, Other };

enum class KeyAction {
  None,            // the focused control gets the key as usual
  CloseWindow,     // as the close box does
  FocusNext,       // Tab
  FocusPrevious,   // Shift+Tab
  RadioNext,       // check, focus and click the next radio of the group
  RadioPrevious,
};

// focused: the control that has the keyboard focus, if any of ours does.
KeyAction DecideKey(Key key, bool shift, bool ctrlOrAlt, std::optional<Control> focused);

// The six controls that take the focus, in the order Tab visits them.
inline constexpr Control TabOrder[] = {Control::InputEdit,  Control::OutputEdit,
                                       Control::SinaRadio,  Control::BaiduRadio,
                                       Control::ThirdServiceRadio, Control::StartButton};

// The service radios from left to right, the order the arrow keys walk.
inline constexpr Control RadioOrder[] = {Control::SinaRadio, Control::BaiduRadio,
                                         Control::ThirdServiceRadio};

using CanFocus = std::function<bool(Control)>;

// The next control in Tab order after `from` (wrapping around) that can take
// the focus; from nowhere, the first (or, backwards, the last) that can.
std::optional<Control> NextTabStop(std::optional<Control> from, bool backwards,
                                   const CanFocus& canFocus);

// The neighbouring radio of the group, wrapping around, skipping radios
// that cannot take the focus.
std::optional<Control> NextRadio(Control from, bool backwards, const CanFocus& canFocus);
