// The maker's link: a borderless text that opens a web address with the
// desktop's handler on a left press.
#pragma once

#include <windows.h>

#include "app/layout.h"
#include "app/link_colour.h"

// True when the desktop took the address.
using OpenAddress = bool (*)(const Text& address);
bool OpenWithDesktop(const Text& address);

HWND CreateHyperLink(HWND parent, int id, const LayoutRect& rect, const Text& text,
                     const Text& address, OpenAddress open);

// The colour the link draws its text in now.
Rgb HyperLinkColour(HWND link);
