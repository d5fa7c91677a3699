// The main window on Win32: creating it from the layout table, reaching its
// controls, and the GUI thread's message loop.
#pragma once

#include <windows.h>

#include "app/handlers.h"
#include "controls.h"

// Creates the window hidden and centred, creates its controls, shows them,
// raises Created, then shows and activates the window. Null on failure.
HWND CreateMainWindow(const EventBindings& bindings);

// The live main window; null before it exists and once it is destroyed.
HWND MainWindowHandle();

// A control of the live main window; GUI thread only. Null without one.
HWND ControlHandle(Control control);

// The control a window handle belongs to, when it is one of ours.
bool FindControl(HWND handle, Control* control);

// Runs a closure on the GUI thread, from whichever thread calls: directly
// on the GUI thread, otherwise by a sent message while the caller waits.
// False, without running it, when the window is gone.
struct GuiTask {
  void (*run)(void* context);
  void* context;
};
bool RunOnGuiThread(const GuiTask& task);

// Dispatches messages until the window is destroyed, handling Esc, Tab and
// the radios' arrow keys first.
void RunMessageLoop();

// Initialises the common controls, creates the window with these bindings
// and runs the loop: 0 when the window has been closed; -1 after an error
// box when the window could not be created.
int RunApp(const EventBindings& bindings);
