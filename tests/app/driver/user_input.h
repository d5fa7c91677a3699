// Mouse and keyboard as typed: SendInput reaches the foreground window, which
// on a display without a window manager is the program under test. Each
// returns as soon as its input is queued: the program handles the input in
// the order it was sent, so a test waits for the effect of the last input
// it cares about (or of one sent after it).
#pragma once

#include <windows.h>

#include <string>

// The pointer moved to a place on the screen, as the program hears of it.
void MoveTo(POINT at);
// A left click at the centre of a window.
void ClickOn(HWND window);
// One key press and release, with Shift, Ctrl or Alt held if asked.
void PressKey(WORD virtualKey, bool shift = false, bool ctrl = false, bool alt = false);
// Letters, digits and spaces, one key each.
void TypeKeys(const std::string& keys);
