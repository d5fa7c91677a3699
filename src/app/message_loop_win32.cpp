#include "app/keyboard.h"
#include "app/main_window.h"

namespace {

Key KeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE: return Key::Escape;
    case VK_TAB: return Key::Tab;
    case VK_LEFT: return Key::Left;
    case VK_RIGHT: return Key::Right;
    case VK_UP: return Key::Up;
    case VK_DOWN: return Key::Down;
    default: return Key::Other;
  }
}

bool CanTakeFocus(Control control) {
  HWND handle = ControlHandle(control);
  return handle && IsWindowEnabled(handle) && IsWindowVisible(handle);
}

// The window's own keys, taken before any control sees them: a multi-line
// edit would otherwise eat Tab, and Esc must close the window from anywhere.
// With no control focused (a batch disables the focused button) the keys
// come to the window itself as system keys.
bool HandleWindowKey(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  HWND window = MainWindowHandle();
  if (!window || (message.hwnd != window && !IsChild(window, message.hwnd))) return false;
  Control focusedControl{};
  std::optional<Control> focused;
  if (FindControl(GetFocus(), &focusedControl)) focused = focusedControl;
  const bool alt = message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29));
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const KeyAction action = DecideKey(KeyOf(message.wParam), shift, ctrl || alt, focused);
  switch (action) {
    case KeyAction::None:
      return false;
    case KeyAction::CloseWindow:
      SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    case KeyAction::FocusNext:
    case KeyAction::FocusPrevious:
      if (auto next = NextTabStop(focused, action == KeyAction::FocusPrevious, CanTakeFocus)) {
        SetFocus(ControlHandle(*next));
      }
      return true;
    case KeyAction::RadioNext:
    case KeyAction::RadioPrevious:
      if (auto next = NextRadio(*focused, action == KeyAction::RadioPrevious, CanTakeFocus)) {
        HWND radio = ControlHandle(*next);
        SetFocus(radio);
        // Checks it, unchecks the group and raises Clicked, as a mouse click does.
        SendMessageA(radio, BM_CLICK, 0, 0);
      }
      return true;
  }
  return false;
}

}  // namespace

void RunMessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (HandleWindowKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
