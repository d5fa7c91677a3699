#include "app/app_main.h"

#include <windows.h>
#include <commctrl.h>

#include "app/handlers.h"
#include "app/layout.h"
#include "app/main_window.h"

int AppMain() {
  const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  if (!CreateMainWindow(MainWindowBindings)) {
    MessageBoxA(nullptr, StartFailedText.c_str(), Text(MainWindowCaption).c_str(),
                MB_OK | MB_ICONERROR);
    return -1;
  }
  RunMessageLoop();
  return 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Ends a batch worker that may still be waiting for the relay at once,
  // before any static object it might still use is torn down.
  ExitProcess(static_cast<UINT>(AppMain()));
}
