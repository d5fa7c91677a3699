// Loading wininet.dll by name, and the message pump that runs before each read.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

#include "http/message_pump.h"
#include "http/wininet_library.h"

namespace {

TEST(WinInetLibrary, EveryFunctionOrNoTable) {
  const std::optional<WinInetTable> table = LoadWinInetTable("wininet.dll");
  ASSERT_TRUE(table);
#define TESSARO_EXPECT_RESOLVED(name) EXPECT_NE(table->name, nullptr) << #name;
  TESSARO_WININET_FUNCTIONS(TESSARO_EXPECT_RESOLVED)
#undef TESSARO_EXPECT_RESOLVED
  EXPECT_FALSE(LoadWinInetTable("no-such-library.dll"));
  // Loads, but exports none of the functions.
  EXPECT_FALSE(LoadWinInetTable("kernel32.dll"));
}

TEST(WinInetLibrary, LoadedOnceEvenWhenThreadsRace) {
  const WinInetTable* seen[8] = {};
  std::thread threads[8];
  for (int i = 0; i < 8; ++i) threads[i] = std::thread([&seen, i] { seen[i] = WinInet(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const WinInetTable* table : seen) EXPECT_EQ(table, seen[0]);
  EXPECT_EQ(WinInet(), seen[0]);
}

int dispatched = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) ++dispatched;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MessageWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TessaroPumpTest";
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, "TessaroPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

TEST(MessagePump, DispatchesWhatWaitsAndLeavesTheQuit) {
  HWND window = MessageWindow();
  ASSERT_NE(window, nullptr);
  dispatched = 0;
  DispatchWaitingMessages();  // an empty queue: returns at once
  for (int i = 0; i < 3; ++i) PostMessageA(window, WM_APP, 0, 0);
  PostQuitMessage(7);
  DispatchWaitingMessages();
  EXPECT_EQ(dispatched, 3);
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(window);
}

}  // namespace
