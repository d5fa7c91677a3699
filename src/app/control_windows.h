// Creating one control of the layout table as a Win32 child window.
#pragma once

#include <windows.h>

#include "app/layout.h"

// The child-window identifier of a control: its place in the layout table,
// offset past the dialog manager's IDOK and IDCANCEL.
inline int ControlId(Control control) { return 100 + static_cast<int>(control); }

// Created hidden; the caller shows it once every control exists.
HWND CreateControlWindow(const LayoutRow& row, HWND parent);
