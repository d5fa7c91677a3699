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

// Takes `step` until `done` holds; fails the test rather than hang when
// it never does. (No <chrono> here: one of its literals has no GBK form.)
template <typename Condition, typename Step>
bool StepUntil(Condition done, DWORD limitMilliseconds, Step step) {
  const ULONGLONG deadline = GetTickCount64() + limitMilliseconds;
  while (!done()) {
    if (GetTickCount64() > deadline) {
      ADD_FAILURE() << "gave up waiting after " << limitMilliseconds << " ms";
      return false;
    }
    step();
  }
  return true;
}

// Pumps until `done` holds.
template <typename Condition>
bool PumpUntil(Condition done, DWORD limitMilliseconds = 20000) {
  return StepUntil(done, limitMilliseconds, [] {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpMessages();
  });
}

// Whether another thread's SendMessage to a window of this thread is
// waiting for this thread to handle it.
inline bool SentMessageWaiting() { return HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE; }

// Waits until `done` holds without handling any message, so that what
// other threads send stays waiting.
template <typename Condition>
bool WaitWithoutPumping(Condition done, DWORD limitMilliseconds = 20000) {
  return StepUntil(done, limitMilliseconds, [] { Sleep(1); });
}
