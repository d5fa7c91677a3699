#include "app/main_window.h"

#include <array>
#include <atomic>
#include <memory>

#include "app/control_windows.h"
#include "app/layout.h"
#include "app/window_state.h"

namespace {

constexpr char MainClassName[] = "TessaroMainWindow";
constexpr int AppIconId = 1;

// The window's own messages.
enum : UINT {
  MessageRunGuiTask = WM_APP + 1,  // lParam: a GuiTask of a waiting thread
};
constexpr LRESULT TaskDone = 1;

struct MainWindowState {
  EventBindings bindings;
  std::array<HWND, ControlCount> controls{};
  HWND lastFocus = nullptr;  // given back when the window is activated again
};

// Read by the worker to decide whether a call can still reach the window.
std::atomic<HWND> LiveWindow{nullptr};

const MainWindowState* StateOf(HWND window) { return WindowState<MainWindowState>(window); }

void RaiseClicked(const MainWindowState& state, int id) {
  for (const ClickBinding& binding : state.bindings.clicked) {
    if (ControlId(binding.source) == id) {
      binding.handler();
      return;
    }
  }
}

LRESULT OnMainWindowMessage(HWND window, MainWindowState& state, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) RaiseClicked(state, LOWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        state.lastFocus = GetFocus();
      } else if (state.lastFocus && IsChild(window, state.lastFocus)) {
        SetFocus(state.lastFocus);
        return 0;
      }
      break;
    case MessageRunGuiTask: {
      const auto* task = reinterpret_cast<const GuiTask*>(lParam);
      task->run(task->context);
      return TaskDone;
    }
    case WM_DESTROY: {
      // Only the window the user has seen ends the program: a window torn
      // down half-built must not post WM_QUIT, or the error box that
      // follows would vanish before anyone could read it.
      HWND expected = window;
      if (LiveWindow.compare_exchange_strong(expected, nullptr)) PostQuitMessage(0);
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainClass() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA mainClass{};
  if (GetClassInfoExA(instance, MainClassName, &mainClass)) return true;
  mainClass.cbSize = sizeof mainClass;
  mainClass.lpfnWndProc = WindowProcWithState<MainWindowState, OnMainWindowMessage>;
  mainClass.hInstance = instance;
  mainClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(AppIconId));
  mainClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  mainClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  mainClass.lpszClassName = MainClassName;
  return RegisterClassExA(&mainClass) != 0;
}

// The group boxes come after their children in the table, so the rows that
// sit on the window go first.
bool CreateControls(HWND window, MainWindowState& state) {
  for (bool inGroup : {false, true}) {
    for (const LayoutRow& row : LayoutTable) {
      if (row.parent.has_value() != inGroup) continue;
      HWND parent = row.parent ? state.controls[static_cast<int>(*row.parent)] : window;
      HWND control = CreateControlWindow(row, parent);
      if (!control) return false;
      state.controls[static_cast<int>(row.control)] = control;
    }
  }
  return true;
}

}  // namespace

HWND CreateMainWindow(const EventBindings& bindings) {
  if (!RegisterMainClass()) return nullptr;
  const ScreenPoint origin =
      CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  auto pending = std::make_unique<MainWindowState>();
  pending->bindings = bindings;
  HWND window = CreateWindowExA(WS_EX_APPWINDOW, MainClassName, Text(MainWindowCaption).c_str(),
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                origin.x, origin.y, MainWindowWidth, MainWindowHeight, nullptr,
                                nullptr, GetModuleHandleA(nullptr), &pending);
  if (!window) return nullptr;
  MainWindowState& state = *WindowState<MainWindowState>(window);
  if (!CreateControls(window, state)) {
    DestroyWindow(window);
    return nullptr;
  }
  for (HWND control : state.controls) ShowWindow(control, SW_SHOWNA);
  LiveWindow = window;
  if (bindings.created) bindings.created();
  state.lastFocus = state.controls[static_cast<int>(Control::InputEdit)];
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

HWND MainWindowHandle() { return LiveWindow.load(); }

HWND ControlHandle(Control control) {
  HWND window = LiveWindow.load();
  const MainWindowState* state = window ? StateOf(window) : nullptr;
  return state ? state->controls[static_cast<int>(control)] : nullptr;
}

bool FindControl(HWND handle, Control* control) {
  HWND window = LiveWindow.load();
  const MainWindowState* state = window && handle ? StateOf(window) : nullptr;
  if (!state) return false;
  for (int i = 0; i < ControlCount; ++i) {
    if (state->controls[i] == handle) {
      *control = static_cast<Control>(i);
      return true;
    }
  }
  return false;
}

bool RunOnGuiThread(const GuiTask& task) {
  HWND window = LiveWindow.load();
  if (!window) return false;
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    task.run(task.context);
    return true;
  }
  // A window destroyed meanwhile fails the send at once.
  return SendMessageA(window, MessageRunGuiTask, 0, reinterpret_cast<LPARAM>(&task)) == TaskDone;
}
