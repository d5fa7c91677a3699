// The program's run as a whole, in this process: the outcome of RunApp and
// what the resources give the program.
#include "app/main_window.h"

#include <windows.h>
#include <commctrl.h>

#include <cctype>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/layout.h"
#include "gui_pump.h"

namespace {

LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return FALSE;
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window class that refuses every window, registered under the name of
// one of ours, stands in for a system that cannot create it: the main
// window itself, or one of its controls after the window exists.
TEST(RunAppTest, AWindowThatCannotBeCreatedGivesTheErrorBoxThenMinusOne) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const char* className : {"TessaroMainWindow", "TessaroHyperLinker"}) {
    SCOPED_TRACE(className);
    UnregisterClassA(className, instance);
    WNDCLASSA refusing{};
    refusing.lpfnWndProc = RefuseCreation;
    refusing.hInstance = instance;
    refusing.lpszClassName = className;
    ASSERT_NE(RegisterClassA(&refusing), 0);

    std::atomic<bool> stop{false};
    Text boxText, boxCaption;
    std::thread dismisser([&] {
      while (!stop) {
        HWND box = FindWindowA("#32770", nullptr);
        DWORD owner = 0;
        if (box) GetWindowThreadProcessId(box, &owner);
        char text[256] = {};
        // The box exists a moment before its texts are in and it shows.
        if (box && owner == GetCurrentProcessId() && IsWindowVisible(box) &&
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text) > 0) {  // the message's static
          boxText = text;
          GetWindowTextA(box, text, sizeof text);
          boxCaption = text;
          PostMessageA(box, WM_COMMAND, IDOK, 0);
          return;
        }
        Sleep(20);
      }
    });
    const int result = RunApp(EventBindings{nullptr, {}});
    stop = true;
    dismisser.join();
    UnregisterClassA(className, instance);
    PumpMessages();

    EXPECT_EQ(result, -1);
    EXPECT_EQ(boxText, StartFailedText) << "the box did not stay until dismissed";
    EXPECT_EQ(boxCaption, "Tessaro");
    EXPECT_EQ(MainWindowHandle(), nullptr);
  }
}

void CloseAtOnce() { PostMessageA(MainWindowHandle(), WM_CLOSE, 0, 0); }

TEST(RunAppTest, ClosingTheWindowEndsTheLoopWithZero) {
  EXPECT_EQ(RunApp(EventBindings{CloseAtOnce, {}}), 0);
  EXPECT_EQ(MainWindowHandle(), nullptr);
}

Text VersionString(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  std::string data(GetFileVersionInfoSizeA(path, &ignored), '\0');
  if (data.empty() || !GetFileVersionInfoA(path, 0, static_cast<DWORD>(data.size()), data.data()))
    return "";
  char* value = nullptr;
  UINT length = 0;
  const std::string key = std::string("\\StringFileInfo\\080403a8\\") + name;
  if (!VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return "";
  return Text(value);
}

TEST(ResourcesTest, IconVersionAndCommonControlsSix) {
  EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(VersionString("ProductVersion"), TESSARO_VERSION);
  EXPECT_EQ(VersionString("OriginalFilename"), "tessaro.exe");

  // The manifest's dependency binds the program to the common controls 6,
  // which live in the side-by-side store. (Wine's DllGetVersion says 5.81
  // for either copy, so the version number tells nothing here.)
  HMODULE controls = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&InitCommonControlsEx)), &controls));
  char path[MAX_PATH] = {};
  GetModuleFileNameA(controls, path, MAX_PATH);
  Text lower(path);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), Text::npos)
      << path;
}

}  // namespace
