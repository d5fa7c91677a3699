#include "tessaro_process.h"

#include <cstring>

#include "app/control_windows.h"
#include "app/layout.h"

bool WaitFor(const std::function<bool()>& done, DWORD limitMilliseconds) {
  const ULONGLONG deadline = GetTickCount64() + limitMilliseconds;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

namespace {

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<WindowSearch*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char caption[64] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (owner == search->processId && IsWindowVisible(window) &&
      std::strcmp(caption, Text(MainWindowCaption).c_str()) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK NoteUnpainted(HWND window, LPARAM lParam) {
  if (!GetUpdateRect(window, nullptr, FALSE)) return TRUE;
  *reinterpret_cast<bool*>(lParam) = false;
  return FALSE;
}

}  // namespace

TessaroProcess::TessaroProcess() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  char commandLine[] = "\"" TESSARO_EXE "\"";
  if (!CreateProcessA(TESSARO_EXE, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process_)) {
    return;
  }
  WindowSearch search{process_.dwProcessId, nullptr};
  WaitFor([&] {
    EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  window_ = search.found;
  // Its first paint and activation are done once it waits for input.
  WaitForInputIdle(process_.hProcess, 5000);
}

TessaroProcess::~TessaroProcess() {
  if (!process_.hProcess) return;
  if (!WaitForExit(0)) {
    if (IsWindow(window_)) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (!WaitForExit(5000)) TerminateProcess(process_.hProcess, 99);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

HWND TessaroProcess::Handle(Control control) const {
  const LayoutRow& row = LayoutRowOf(control);
  HWND parent = row.parent ? Handle(*row.parent) : window_;
  return parent ? GetDlgItem(parent, ControlId(control)) : nullptr;
}

bool TessaroProcess::Focused(Control* control) const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(process_.dwThreadId, &info) || !info.hwndFocus) return false;
  for (int i = 0; i < ControlCount; ++i) {
    if (Handle(static_cast<Control>(i)) == info.hwndFocus) {
      *control = static_cast<Control>(i);
      return true;
    }
  }
  return false;
}

bool TessaroProcess::HasFocus(Control control) const {
  Control focused{};
  return Focused(&focused) && focused == control;
}

Text TessaroProcess::TextOf(Control control) const {
  HWND handle = Handle(control);
  const LRESULT length = SendMessageA(handle, WM_GETTEXTLENGTH, 0, 0);
  Text text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(
      SendMessageA(handle, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void TessaroProcess::SetTextOf(Control control, const Text& text) const {
  SendMessageA(Handle(control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool TessaroProcess::IsChecked(Control control) const {
  return SendMessageA(Handle(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool TessaroProcess::IsEnabled(Control control) const { return IsWindowEnabled(Handle(control)); }

bool TessaroProcess::FullyPainted() const {
  // Answered only once the thread takes messages again, so a paint under
  // way has ended by then.
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) return false;
  bool painted = true;
  NoteUnpainted(window_, reinterpret_cast<LPARAM>(&painted));
  if (painted) EnumChildWindows(window_, NoteUnpainted, reinterpret_cast<LPARAM>(&painted));
  return painted;
}

bool TessaroProcess::WaitForExit(DWORD limitMilliseconds, DWORD* exitCode) const {
  if (WaitForSingleObject(process_.hProcess, limitMilliseconds) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_.hProcess, exitCode);
  return true;
}
