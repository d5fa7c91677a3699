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

INPUT MouseInput(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

void Send(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Sleep(50);  // the program reads its queue on its own time
}

}  // namespace

void ClickOn(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  Send({MouseInput(MOUSEEVENTF_LEFTDOWN), MouseInput(MOUSEEVENTF_LEFTUP)});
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
