// Message pumping for tests that drive a window on their own thread.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// Handles every message waiting now. A WM_QUIT from a destroyed window is
// dropped: the test, not the window, decides when it is done.
inline void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Pumps until `done` holds; fails the test rather than hang when it never
// does. (No <chrono> here: one of its literals has no GBK form.)
template <typename Condition>
bool PumpUntil(Condition done, DWORD limitMilliseconds = 20000) {
  const ULONGLONG deadline = GetTickCount64() + limitMilliseconds;
  while (!done()) {
    if (GetTickCount64() > deadline) {
      ADD_FAILURE() << "gave up waiting after " << limitMilliseconds << " ms";
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpMessages();
  }
  return true;
}
