#include <windows.h>

#include "http/message_pump.h"

void DispatchWaitingMessages() {
  MSG message;
  // Look before taking: a WM_QUIT must stay where the message loop finds it.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
    if (message.message == WM_QUIT) {
      // Something jumped ahead between the two looks; put the quit back.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
