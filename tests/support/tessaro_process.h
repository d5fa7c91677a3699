// The real tessaro.exe, started and watched from outside as a user's
// desktop would: found by its caption, its controls by their identifiers.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "controls.h"
#include "text.h"

// Polls until `done` holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()>& done, DWORD limitMilliseconds = 15000);

// How long a test gives the program to end once it was told to: far more
// than an exit takes on a loaded machine, and well below the receive
// timeout (src/http/http_exchange.cpp) for which a request left waiting
// could hold the process up.
constexpr DWORD ExitLimitMilliseconds = 10000;

class TessaroProcess {
 public:
  // Starts the program and waits for its window to show.
  TessaroProcess();
  // Closes the window if it is still there and waits for the process.
  ~TessaroProcess();
  TessaroProcess(const TessaroProcess&) = delete;
  TessaroProcess& operator=(const TessaroProcess&) = delete;

  bool Started() const { return window_ != nullptr; }
  HWND Window() const { return window_; }
  // Found under the parent the layout names, so a control in the wrong
  // parent is not found at all.
  HWND Handle(Control control) const;

  // The control that has the keyboard focus in the program, if one of ours.
  bool Focused(Control* control) const;
  bool HasFocus(Control control) const;

  // Texts read through WM_GETTEXT, which crosses the process boundary.
  Text TextOf(Control control) const;
  void SetTextOf(Control control, const Text& text) const;
  bool IsChecked(Control control) const;
  bool IsEnabled(Control control) const;
  // Whether the window and its controls are drawn through: the program's
  // thread is back in its message loop and none of them waits for a paint.
  bool FullyPainted() const;

  // True when the process ended within the time; its exit code then.
  bool WaitForExit(DWORD limitMilliseconds, DWORD* exitCode = nullptr) const;

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};
