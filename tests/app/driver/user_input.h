// Mouse and keyboard as typed: SendInput reaches the foreground window, which
// on a display without a window manager is the program under test.
#pragma once

#include <windows.h>

#include <string>

// A left click at the centre of a window.
void ClickOn(HWND window);
// One key press and release, with Shift, Ctrl or Alt held if asked.
void PressKey(WORD virtualKey, bool shift = false, bool ctrl = false, bool alt = false);
// Letters, digits and spaces, one key each.
void TypeKeys(const std::string& keys);
