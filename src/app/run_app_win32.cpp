#include "app/main_window.h"

#include <commctrl.h>

#include "app/layout.h"

int RunApp(const EventBindings& bindings) {
  const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  if (!CreateMainWindow(bindings)) {
    MessageBoxA(nullptr, StartFailedText.c_str(), Text(MainWindowCaption).c_str(),
                MB_OK | MB_ICONERROR);
    return -1;
  }
  RunMessageLoop();
  return 0;
}
