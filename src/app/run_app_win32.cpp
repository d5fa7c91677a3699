#include "app/main_window.h"

#include <commctrl.h>
#include <objbase.h>

#include "app/layout.h"

int RunApp(const EventBindings& bindings) {
  // The link opens its address through the shell, whose handlers may be COM
  // objects that want an apartment on the calling thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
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
