#include "app/app_main.h"

#include <windows.h>

#include "app/handlers.h"
#include "app/main_window.h"

int AppMain() { return RunApp(MainWindowBindings); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Ends a batch worker that may still be waiting for the relay at once,
  // before any static object it might still use is torn down.
  ExitProcess(static_cast<UINT>(AppMain()));
}
