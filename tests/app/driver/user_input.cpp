#include "user_input.h"

#include <utility>
#include <vector>

namespace {

INPUT KeyInput(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Absolute positions run from 0 to 65535 across the screen; rounded up,
// so that the pixel they map back to is `pixel` itself.
LONG Normalized(LONG pixel, int screenPixels) { return (pixel * 65536 + screenPixels - 1) / screenPixels; }

// Each mouse event carries its own position: a cursor placed beforehand
// (SetCursorPos) can be moved back by pointer events of the display that
// arrive late, and the click would land where the cursor was before.
INPUT MouseInput(POINT at, DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = Normalized(at.x, GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = Normalized(at.y, GetSystemMetrics(SM_CYSCREEN));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
  return input;
}

void Send(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace

void MoveTo(POINT at) { Send({MouseInput(at, 0)}); }

void ClickOn(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  Send({MouseInput(centre, MOUSEEVENTF_LEFTDOWN), MouseInput(centre, MOUSEEVENTF_LEFTUP)});
}

void PressKey(WORD virtualKey, bool shift, bool ctrl, bool alt) {
  const std::pair<bool, WORD> modifiers[] = {{shift, VK_SHIFT}, {ctrl, VK_CONTROL}, {alt, VK_MENU}};
  std::vector<INPUT> inputs;
  for (const auto& [held, key] : modifiers) {
    if (held) inputs.push_back(KeyInput(key, false));
  }
  inputs.push_back(KeyInput(virtualKey, false));
  inputs.push_back(KeyInput(virtualKey, true));
  for (const auto& [held, key] : modifiers) {
    if (held) inputs.push_back(KeyInput(key, true));
  }
  Send(inputs);
}

void TypeKeys(const std::string& keys) {
  for (char key : keys) {
    const WORD virtualKey = key >= 'a' && key <= 'z' ? static_cast<WORD>(key - 'a' + 'A') : static_cast<WORD>(key);
    PressKey(virtualKey);
  }
}
