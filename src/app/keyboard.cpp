#include "app/keyboard.h"

#include <algorithm>
#include <span>

namespace {

bool IsRadio(Control control) {
  return std::find(std::begin(RadioOrder), std::end(RadioOrder), control) != std::end(RadioOrder);
}

// Walks a ring of controls from `from` (or from just before the start).
std::optional<Control> NextInRing(std::span<const Control> ring, std::optional<Control> from,
                                  bool backwards, const CanFocus& canFocus) {
  const int size = static_cast<int>(ring.size());
  const auto found = from ? std::find(ring.begin(), ring.end(), *from) : ring.end();
  int index = found == ring.end() ? (backwards ? size : -1) : static_cast<int>(found - ring.begin());
  for (int step = 0; step < size; ++step) {
    index = (index + (backwards ? size - 1 : 1)) % size;
    if (canFocus(ring[index])) return ring[index];
  }
  return std::nullopt;
}

}  // namespace

KeyAction DecideKey(Key key, bool shift, bool ctrlOrAlt, std::optional<Control> focused) {
  switch (key) {
    case Key::Escape:
      // Alt+Esc and Ctrl+Esc belong to the desktop.
      return ctrlOrAlt ? KeyAction::None : KeyAction::CloseWindow;
    case Key::Tab:
      if (ctrlOrAlt) return KeyAction::None;
      return shift ? KeyAction::FocusPrevious : KeyAction::FocusNext;
    case Key::Left:
    case Key::Up:
      return focused && IsRadio(*focused) && !ctrlOrAlt ? KeyAction::RadioPrevious : KeyAction::None;
    case Key::Right:
    case Key::Down:
      return focused && IsRadio(*focused) && !ctrlOrAlt ? KeyAction::RadioNext : KeyAction::None;
    case Key::Other:
      break;
  }
  return KeyAction::None;
}

std::optional<Control> NextTabStop(std::optional<Control> from, bool backwards,
                                   const CanFocus& canFocus) {
  return NextInRing(TabOrder, from, backwards, canFocus);
}

std::optional<Control> NextRadio(Control from, bool backwards, const CanFocus& canFocus) {
  return NextInRing(RadioOrder, from, backwards, canFocus);
}
