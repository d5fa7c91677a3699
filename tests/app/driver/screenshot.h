// A picture of a window as the screen shows it.
#pragma once

#include <windows.h>

// Copies the window's screen area into a 24-bit BMP file; false on failure.
bool SaveWindowBitmap(HWND window, const char* path);
